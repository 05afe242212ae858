#pragma once

// Gives this test process a home, settings, data, cache and support folder of its own under
// /tmp, removed at exit. CTest runs tests in parallel processes; without this they would
// share one settings file and one support folder and disturb each other.
//
// One process runs many tests (a whole suite), so each test also starts with empty folders
// of its own: what one test leaves in its settings, calendars or support folder is never seen
// by the next. The previous test's folders are removed when it ends. Call once from main(),
// before the tests run.
void isolateTestProcess();
