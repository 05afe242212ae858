// Entry point for every benchmark: a Qt GUI application object exists (off screen unless a
// platform is chosen), so services that post to the main thread and the island's views can be
// measured; run one with --benchmark_filter=NAME.
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

#include <QGuiApplication>

// The application's QML module is linked in statically.
Q_IMPORT_QML_PLUGIN(TamberlynPlugin)

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
