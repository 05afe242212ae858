#pragma once

// Gives this test process a home, settings, data, cache and support folder of its own under
// /tmp, removed at exit. CTest runs tests in parallel processes; without this they would
// share one settings file and one support folder and disturb each other.
void isolateTestProcess();
