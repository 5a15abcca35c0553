#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

// The exception log: "kandor_exception.log" in the user's documents folder,
// appended to by any thread, one entry of four CRLF lines per failure:
// local time, "source : line", message and stack trace, an empty line.
// Best effort: a failure to write is silent.
//
// The log is bounded: an entry that would take it past GranicaDziennikaWyjatkow
// bytes first moves the entries before it to "kandor_exception.log.1"
// (replacing the older one there) and starts the log afresh with itself, so
// the newest entries are always in the log and the two files together hold
// about twice the bound at most.
inline constexpr std::uint64_t GranicaDziennikaWyjatkow = 4u << 20;
// A message longer than this many bytes (one that quotes what a peer sent,
// say) keeps only its start, cut at a whole character and marked with the
// length it had, so that no single entry can take a file past the bound.
inline constexpr std::size_t DlugoscKomunikatuWyjatku = 64u << 10;

void ZapiszWyjatek(const std::exception& wyjatek, std::string_view zrodlo, int linia);
void ZapiszWyjatek(std::string_view komunikat, std::string_view zrodlo, int linia);

// The user's documents folder from the XDG user-dirs settings, "~/Documents"
// when none is set; empty when there is no home folder.
std::string FolderDokumentow();
