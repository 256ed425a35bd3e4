#pragma once
// Text on its way to the terminal: the log and the program's printed errors
// carry names, replies and script errors that a peer or a bundle chose, and a
// terminal acts on the control characters in them (clearing the screen,
// setting the title, starting a line that looks like one of ours).
#include <cstddef>
#include <string>
#include <string_view>

namespace bc::engine {

// `text` with C0 controls, DEL, C1 controls and bytes that are not UTF-8
// written as escapes ("\n", "\r", "\t", "\x1B", "\xC2\x9B"); printable text,
// UTF-8 included, unchanged. keepLines keeps line feeds and tabs, for
// multi-line errors such as a script's traceback.
std::string TerminalText(std::string_view text, bool keepLines = false);

// Length of the well-formed UTF-8 sequence of a character from U+00A0 on at
// the start of `s`; 0 when there is none (C1 controls included).
size_t Utf8PrintableLength(std::string_view s);

// Writes "boardcore: <text>" and a line feed to stderr, through TerminalText.
void PrintError(std::string_view text);

}  // namespace bc::engine
