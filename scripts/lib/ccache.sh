# Settings for the build's caches: ccache, which CMake puts in front of the
# compilers when it is installed, and moc's (scripts/lib/moc). Sourced, not
# run, from the folder of the checkout:
#
#   source scripts/lib/ccache.sh
#
# CI builds every run in a fresh clone, so the caches live in one folder of
# the machine (not in the clone) and paths are made relative to the clone,
# which lets a later clone in another folder hit what an earlier one built.

if [[ $(id -u) -eq 0 ]]; then
    kandor_cache=/var/cache/kandor
else
    kandor_cache=${XDG_CACHE_HOME:-$HOME/.cache}/kandor
fi
export CCACHE_DIR=${CCACHE_DIR:-$kandor_cache/ccache}
export KANDOR_MOC_CACHE=${KANDOR_MOC_CACHE:-$kandor_cache/moc}
unset kandor_cache
mkdir -p "$CCACHE_DIR" "$KANDOR_MOC_CACHE"
# ccache keeps its own size; moc's entries go when a month has not used them.
find "$KANDOR_MOC_CACHE" -mindepth 2 -maxdepth 2 -name manifest -mtime +30 -printf '%h\0' | xargs -0r rm -rf
find "$KANDOR_MOC_CACHE" -mindepth 1 -maxdepth 1 -xtype l -delete
export CCACHE_BASEDIR=$PWD
# Debug information names the build folder; the clone's folder must not be
# part of the key.
export CCACHE_NOHASHDIR=true
# The precompiled headers: ccache hashes the header itself, and a fresh
# clone's files are all newer than the cache.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# The headers a compile read come from its dependency file, not from running
# the preprocessor a second time: cheaper, and clang cannot preprocess a file
# against a precompiled header made from standard input (scripts/lib/compile).
export CCACHE_DEPEND=true
# A header's hash is kept between compiles instead of read again by each of
# the hundreds that include it.
export CCACHE_INODECACHE=true
# The test command's two builds (sanitized, fuzz) and the optimised one of
# scripts/run, of a project that may double.
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
