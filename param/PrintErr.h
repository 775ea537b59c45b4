#ifndef KELDRA_PARAM_PRINTERR_H
#define KELDRA_PARAM_PRINTERR_H

// The program's error reporter: writes "Error: ", the printf-formatted text and
// a line end on the error stream, and returns false so that callers can
// report and fail in one step (`return PrintErr(...)`).
bool PrintErr(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reports that memory ran out: "Error: Not enough memory for this run.".
// Returns false.
bool PrintNoMemory();

#endif
