// Which scene-graph backend the application picks for the machine it finds.
#include <gtest/gtest.h>

#include "Platform/RendererChoice.h"

namespace {

using RendererChoice::Backend;

// One renderer string and the backend decide() must pick when the probe returns it and the other
// facts keep their defaults.
struct RendererCase {
  const char* renderer;
  Backend expected;
};

class RendererStrings : public ::testing::TestWithParam<RendererCase> {};

TEST_P(RendererStrings, CpuRasterisersGetTheSoftwareRenderer) {
  const RendererCase& c = GetParam();
  RendererChoice::Facts facts;
  // The expected backend differs with the string alone, so the default facts must let decide() get
  // as far as calling this probe.
  facts.glRenderer = [&] { return QString::fromUtf8(c.renderer); };
  EXPECT_EQ(RendererChoice::decide(facts).backend, c.expected) << c.renderer;
}

// The strings pin how the match works: "LLVMPIPE" needs it to ignore case, and "virgl (llvmpipe)"
// needs it to look past the start. The AMD entry mentions "LLVM 15.0.6" yet stays on qtDefault, so
// matching a bare "LLVM" would be too broad.
INSTANTIATE_TEST_SUITE_P(
    Mesa, RendererStrings,
    ::testing::Values(RendererCase{"llvmpipe (LLVM 15.0.6, 256 bits)", Backend::software},
                      RendererCase{"softpipe", Backend::software},
                      RendererCase{"Mesa DRI swrast", Backend::software},
                      RendererCase{"Software Rasterizer", Backend::software},
                      RendererCase{"LLVMPIPE", Backend::software},
                      RendererCase{"  ", Backend::software},  // no context
                      RendererCase{"", Backend::software},
                      RendererCase{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Backend::qtDefault},
                      RendererCase{"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)",
                                   Backend::qtDefault},
                      RendererCase{"NVIDIA GeForce RTX 3060/PCIe/SSE2", Backend::qtDefault},
                      RendererCase{"virgl (llvmpipe)", Backend::software}));

// A QSG_RHI_BACKEND value Qt does not take is ignored by Qt, so the machine decides.
TEST(RendererChoice, TheEnvironmentWinsWhereQtTakesIt) {
  struct Case {
    const char* quick;
    const char* rhi;
    bool gpu;
    Backend expected;
    // Whether decide() has to call glRenderer to reach its answer.
    bool probes;
  };
  // "opengl" settles the choice even without a GPU, while "OpenGL" is refused for its capitals and
  // falls through to the probe. A refused "software" gives Backend::software both ways: without a
  // GPU at once, with one only after probing.
  for (const Case& c : {Case{"software", "", true, Backend::qtDefault, false},
                        Case{"rhi", "", false, Backend::qtDefault, false},
                        Case{"", "opengl", false, Backend::qtDefault, false},
                        Case{"", "vulkan", true, Backend::qtDefault, false},
                        Case{"", "software", false, Backend::software, false},
                        Case{"", "software", true, Backend::software, true},
                        Case{"", "OpenGL", true, Backend::software, true}}) {
    RendererChoice::Facts facts;
    facts.quickBackend = QString::fromLatin1(c.quick);
    facts.rhiBackend = QString::fromLatin1(c.rhi);
    facts.hasGpuDevice = c.gpu;
    bool probed = false;
    facts.glRenderer = [&] {
      probed = true;
      // A software answer, so a qtDefault row would fail if the probe overrode the environment.
      return QStringLiteral("llvmpipe");
    };
    const auto decision = RendererChoice::decide(facts);
    // Qt reads a variable it takes itself; the application sets nothing over it.
    EXPECT_EQ(decision.backend, c.expected) << c.quick << c.rhi;
    EXPECT_EQ(probed, c.probes) << c.quick << c.rhi;
    // The reason must quote the value even where it was refused, as with "OpenGL".
    EXPECT_TRUE(decision.reason.contains(QLatin1String(*c.quick ? c.quick : c.rhi)));
  }
}

TEST(RendererChoice, WithoutAGpuDeviceOpenGlIsNotEvenLoaded) {
  RendererChoice::Facts facts;
  facts.hasGpuDevice = false;
  bool probed = false;
  facts.glRenderer = [&] {
    probed = true;
    // A hardware name, which would give qtDefault if asked, so software can only come from the
    // missing device.
    return QStringLiteral("NVIDIA GeForce RTX 3060/PCIe/SSE2");
  };
  EXPECT_EQ(RendererChoice::decide(facts).backend, Backend::software);
  EXPECT_FALSE(probed);
}

}  // namespace
