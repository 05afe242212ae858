/*
 * Settles how Qt Quick will draw before a window exists. The facts are gathered first, the verdict
 * is then worked out from them, and only a software verdict changes a Qt setting. The OpenGL probe
 * travels as a function inside the facts, so a context is made only if the rules get as far as
 * asking for it.
 */
#include "Platform/RendererChoice.h"

#include <QDir>
#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

Q_LOGGING_CATEGORY(lcRenderer, "tamberlyn.renderer")

namespace RendererChoice {

namespace {

bool hasGpuDevice() {
  // QDir::System is what lists device nodes; a filter for plain files would skip them. A missing
  // folder gives an empty list, hence no device.
  const QDir dri(QStringLiteral("/dev/dri"));
  if (!dri.entryList({QStringLiteral("renderD*"), QStringLiteral("card*")}, QDir::System)
           .isEmpty()) {
    return true;
  }
  // The digit keeps out control nodes: nvidia0 matches, nvidiactl does not.
  return !QDir(QStringLiteral("/dev"))
              .entryList({QStringLiteral("nvidia[0-9]*")}, QDir::System)
              .isEmpty();
}

QString probeGlRenderer() {
  QOpenGLContext context;
  if (!context.create()) return {};
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return {};
  // glGetString needs the context current, and its text belongs to the driver, so it is copied
  // before doneCurrent().
  const auto* name = context.functions()->glGetString(GL_RENDERER);
  QString renderer = name ? QString::fromLatin1(reinterpret_cast<const char*>(name)) : QString();
  context.doneCurrent();
  return renderer;
}

// The QSG_RHI_BACKEND values Qt Quick takes on this platform, exactly as it compares them; it
// ignores any other value and draws with its default.
bool isRhiBackendQtTakes(const QString& value) {
  for (const char* key : {"gl", "gles2", "opengl", "vulkan", "null"}) {
    if (value == QLatin1String(key)) return true;
  }
  return false;
}

}  // namespace

// Looks for a marker anywhere in the string, since drivers put details around the name. An empty
// string gives false, so the caller has to rule that out first.
bool isSoftwareRasterizer(const QString& glRenderer) {
  for (const char* marker : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"}) {
    if (glRenderer.contains(QLatin1String(marker), Qt::CaseInsensitive)) return true;
  }
  return false;
}

namespace {

Decision decideForTheMachine(const Facts& facts) {
  if (!facts.hasGpuDevice) return {Backend::software, QStringLiteral("no GPU device")};
  const QString renderer = facts.glRenderer ? facts.glRenderer().trimmed() : QString();
  if (renderer.isEmpty()) return {Backend::software, QStringLiteral("no OpenGL context")};
  if (isSoftwareRasterizer(renderer)) {
    return {Backend::software, QStringLiteral("OpenGL is a CPU rasteriser (%1)").arg(renderer)};
  }
  return {Backend::qtDefault, QStringLiteral("OpenGL renderer %1").arg(renderer)};
}

}  // namespace

Decision decide(const Facts& facts) {
  // Even QT_QUICK_BACKEND=software yields qtDefault here: Qt reads the variable itself, so nothing
  // needs to be set.
  if (!facts.quickBackend.isEmpty()) {
    return {Backend::qtDefault, QStringLiteral("QT_QUICK_BACKEND=") + facts.quickBackend};
  }
  if (facts.rhiBackend.isEmpty()) return decideForTheMachine(facts);
  if (isRhiBackendQtTakes(facts.rhiBackend)) {
    return {Backend::qtDefault, QStringLiteral("QSG_RHI_BACKEND=") + facts.rhiBackend};
  }
  // With "metal" and no device the reason reads: no GPU device (QSG_RHI_BACKEND=metal is no
  // backend Qt knows).
  Decision decision = decideForTheMachine(facts);
  decision.reason +=
      QStringLiteral(" (QSG_RHI_BACKEND=%1 is no backend Qt knows)").arg(facts.rhiBackend);
  return decision;
}

Decision applyToThisMachine() {
  Facts facts;
  facts.quickBackend = qEnvironmentVariable("QT_QUICK_BACKEND");
  facts.rhiBackend = qEnvironmentVariable("QSG_RHI_BACKEND");
  facts.hasGpuDevice = hasGpuDevice();
  facts.glRenderer = probeGlRenderer;
  const Decision decision = decide(facts);
  if (decision.backend == Backend::software) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    qCInfo(lcRenderer).noquote() << "Tamberlyn: drawing with the software renderer:"
                                 << decision.reason;
  } else {
    qCInfo(lcRenderer).noquote() << "Tamberlyn: drawing with Qt's default renderer:"
                                 << decision.reason;
  }
  return decision;
}

}  // namespace RendererChoice
