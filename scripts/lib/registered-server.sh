# Finds and starts the database server that dbsetup registered. Sourced, not
# run (scripts/run does so):
#
#   source scripts/lib/registered-server.sh
#   start_registered kandoro-database
#
# The service is a systemd unit where systemd runs and we are root; else a
# record, one "key=value" a line, in the folder dbsetup wrote it to:
# $KANDOR_REGISTRY_DIR/services when set, else /etc/kandor/services for root
# and $XDG_CONFIG_HOME/kandor/services (~/.config/kandor/services) for anyone
# else. KANDOR_SYSTEMCTL stands for systemctl as it does for dbsetup (set but
# empty: no systemd).

registered_record() {
    local folder
    if [[ -n ${KANDOR_REGISTRY_DIR:-} ]]; then
        folder=$KANDOR_REGISTRY_DIR/services
    elif [[ $(id -u) -eq 0 ]]; then
        folder=/etc/kandor/services
    else
        folder=${XDG_CONFIG_HOME:-$HOME/.config}/kandor/services
    fi
    printf '%s\n' "$folder/$1"
}

# A text in single quotes for the shell pg_ctl hands its -o options to.
quoted_option() {
    printf "'%s'" "${1//\'/\'\\\'\'}"
}

systemd_runs() {
    if [[ -n ${KANDOR_SYSTEMCTL+set} ]]; then
        [[ -n $KANDOR_SYSTEMCTL ]]
    else
        [[ -d /run/systemd/system ]]
    fi
}

# What the server gets of the caller's environment, as dbsetup gives it:
# PATH, the locale and TZ, each where set, as NAME=VALUE words for env -i.
# HOME, USER and LOGNAME are the account's.
server_environment() {
    local name
    printf '%s\n' "PATH=${PATH:-/usr/local/bin:/usr/bin:/bin}"
    for name in LANG LANGUAGE LC_ALL LC_CTYPE LC_NUMERIC LC_TIME LC_COLLATE LC_MONETARY LC_MESSAGES LC_PAPER \
        LC_NAME LC_ADDRESS LC_TELEPHONE LC_MEASUREMENT LC_IDENTIFICATION LOCPATH TZ; do
        [[ -n ${!name+set} ]] && printf '%s=%s\n' "$name" "${!name}"
    done
    return 0
}

# Starts the service named $1 (the file name dbsetup gave it); fails when
# there is none or it does not start. The record's server starts as its
# account, with pg_ctl as dbsetup starts it: the socket folder in double
# quotes, one whole entry of the server's list whatever commas it holds, and
# nothing else of the caller's environment (a token, an agent's socket).
start_registered() {
    local unit=$1.service systemctl=${KANDOR_SYSTEMCTL:-systemctl}
    if [[ $(id -u) -eq 0 ]] && systemd_runs &&
        [[ $("$systemctl" show --property=LoadState "$unit" 2>/dev/null) != LoadState=not-found ]]; then
        echo "run: starting $unit"
        "$systemctl" start "$unit"
        return
    fi
    local record
    record=$(registered_record "$1")
    [[ -f $record ]] || return 1
    local key value name= account= bin= data= port= log= sockets=
    while IFS='=' read -r key value; do
        case $key in
        name | account | bin | data | port | log | sockets) printf -v "$key" '%s' "$value" ;;
        esac
    done <"$record"
    echo "run: starting the registered server ($data, port $port)"
    local as=() environment
    mapfile -t environment < <(server_environment)
    if [[ $(id -u) -eq 0 ]]; then
        as=(runuser -u "$account" --)
    else
        environment+=("HOME=${HOME:-/}" "USER=$(id -un)" "LOGNAME=$(id -un)")
    fi
    (cd "$(dirname "$data")" && env -i "${environment[@]}" "${as[@]}" "$bin/pg_ctl" start -D "$data" -l "$log" \
        -o "-p $(quoted_option "$port") -k $(quoted_option "\"${sockets//\"/\"\"}\"")" -w -t 60 >/dev/null)
}
