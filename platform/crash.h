// Crash reports with symbolised stack walks, and the watchdog.
#pragma once

void InstallCrashHandlers();
