// The retired DOS run-time services, kept as named calls with fixed results.
#pragma once

void MonoDebug__install();
