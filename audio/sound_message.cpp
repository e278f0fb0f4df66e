/*
 * Formats printf-style reports into a bounded buffer and sends the text to both debug outputs
 * through PrintMessage. Warnings and sound_fatal share PrintReport, which puts kind, module and
 * line first; the startup form builds its heading through Message_print. sound_fatal then runs the
 * exit hook and exits, while the startup form ends in FatalNotice.
 */
#include "audio/sound_message.h"

#include "platform/dos.h"
#include "platform/startup.h"
#include "platform/win32.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kMessageBytes = 1024;

void PrintMessage(const char* text) {
    // Passed as an argument, so a percent sign in the finished text is not read as a format.
    MonoDebugPrintf("%s", text);
    win32_output_debug_string(text);
}

void PrintReport(const char* kind, const char* module, int line, const char* format,
                 va_list args) {
    char text[kMessageBytes];
    int used = std::snprintf(text, sizeof text, "%s [%s - %d]:\n", kind, module ? module : "?",
                             line);
    if (used < 0) used = 0;
    // snprintf returns the length it wanted, which can exceed the buffer; without this test the
    // remaining size would wrap round.
    if (used < kMessageBytes) {
        if (format)
            std::vsnprintf(text + used, sizeof text - size_t(used), format, args);
        else
            std::snprintf(text + used, sizeof text - size_t(used), "(null)");
    }
    PrintMessage(text);
}

} // namespace

void Message_print(const char* format, ...) {
    char text[kMessageBytes];
    if (!format) {
        PrintMessage("(null)");
        return;
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    PrintMessage(text);
}

void sound_warning(const char* module, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintReport("Warning", module, line, format, args);
    va_end(args);
}

void sound_startup_fatal(const char* module, int line, const char* format, ...) {
    char text[kMessageBytes];
    va_list args;
    va_start(args, format);
    // Formatted apart from the heading because FatalNotice gets the bare reason.
    std::vsnprintf(text, sizeof text, format ? format : "(null)", args);
    va_end(args);
    Message_print("Fatal [%s - %d]:\n%s\n", module ? module : "?", line, text);
    FatalNotice(text);
}

void sound_fatal(const char* module, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintReport("Fatal", module, line, format, args);
    va_end(args);
    RunProgramExitHook(-1);
    std::exit(-1);
}
