// Particle presets move as they should, and text lays out inside its rectangle. No GL needed:
// the glyph atlas is filled on the CPU.
#include <gtest/gtest.h>

#include <string>

#include "platform/render/font.h"
#include "platform/render/particles.h"
#include "platform/render/renderer.h"
#include "platform/world.h"

namespace engine {
namespace {

// Steps particle emitters by hand and checks their mean motion, counts and fading, then lays out
// text with a font atlas and checks where the glyph quads land. MakeEmitter sets the rate after
// the preset, so the test's value is the one that holds, and then starts the emitter. The particle
// tests advance time through Simulate in steps of a sixtieth of a second, without stepping the
// world. The text tests share a fixture that loads the renderer's default fonts, while the last
// test loads bad files into an atlas of its own.
ParticleEmitter& MakeEmitter(World& world, ParticlePreset preset, float rate) {
    GameObject& g = world.CreateGameObject("Emitter");
    auto& e = g.AddComponent<ParticleEmitter>();
    e.ApplyPreset(preset);
    e.rate = rate;
    e.Play();
    return e;
}

TEST(Particles, PresetsMoveTheirOwnWay) {
    World world;
    struct Case {
        ParticlePreset preset;
        float minRise;  // metres per second of the mean particle, up positive
        float maxRise;
    };
    const Case cases[] = {
        {ParticlePreset::Smoke, 0.3f, 5},
        {ParticlePreset::Rain, -20, -10},
        {ParticlePreset::Snow, -2, -0.5f},
    };
    for (const Case& c : cases) {
        ParticleEmitter& e = MakeEmitter(world, c.preset, 200);
        // Half a second at 200 per second gives about 100 particles, enough for a steady mean.
        for (int i = 0; i < 30; ++i) e.Simulate(1.0f / 60);
        ASSERT_FALSE(e.particles().empty());
        float rise = 0;
        for (const Particle& p : e.particles()) rise += p.velocity.y;
        rise /= static_cast<float>(e.particles().size());
        EXPECT_GT(rise, c.minRise) << static_cast<int>(c.preset);
        EXPECT_LT(rise, c.maxRise) << static_cast<int>(c.preset);
    }
    // Sparks fly out, then gravity pulls them down.
    ParticleEmitter& sparks = MakeEmitter(world, ParticlePreset::Sparks, 0);
    // With the rate at 0, this burst is the only source of particles.
    sparks.Emit(50);
    for (int i = 0; i < 30; ++i) sparks.Simulate(1.0f / 60);
    for (const Particle& p : sparks.particles()) EXPECT_LT(p.velocity.y, 3.0f);
    EXPECT_TRUE(sparks.additive);
}

TEST(Particles, RateLifetimeAndStop) {
    World world;
    ParticleEmitter& e = MakeEmitter(world, ParticlePreset::Smoke, 30);
    e.lifetime = 1;
    // Without jitter each particle lives exactly one second, which makes the counts below
    // predictable.
    e.lifetimeJitter = 0;
    for (int i = 0; i < 30; ++i) e.Simulate(1.0f / 60);  // half a second
    EXPECT_NEAR(static_cast<int>(e.particles().size()), 15, 1);
    // By now 2.5 seconds have passed and about 75 particles were emitted, but only those from the
    // last second are alive: 30 per second times 1 second.
    for (int i = 0; i < 120; ++i) e.Simulate(1.0f / 60);  // steady: one lifetime's worth
    EXPECT_NEAR(static_cast<int>(e.particles().size()), 30, 2);
    e.Stop();
    // 70 steps are about 1.17 seconds, just longer than the lifetime of the youngest particle.
    for (int i = 0; i < 70; ++i) e.Simulate(1.0f / 60);
    EXPECT_TRUE(e.particles().empty()) << "live particles finish, no new ones";
    e.maxParticles = 10;
    // Emit works on a stopped emitter too, and maxParticles cuts the 100 asked for down to 10.
    e.Emit(100);
    EXPECT_EQ(e.particles().size(), 10u);
    // Colour fades towards the end colour's alpha.
    Particle old = e.particles()[0];
    // Only the copy is aged; the emitter's own particle stays as it was.
    old.age = old.lifetime * 0.99f;
    EXPECT_LT(e.ColorOf(old).a, 0.05f);
}

class FontAtlasTest : public ::testing::Test {
  protected:
    // A failed load is fatal here, so the test body doesn't run with an empty atlas. Each test
    // gets a fresh fixture and so an atlas holding no glyphs from another test.
    void SetUp() override {
        const RendererOptions fonts;
        std::string error;
        ASSERT_TRUE(atlas_.Load(fonts.regularFont, fonts.boldFont, fonts.iconFont, &error))
            << error;
    }
    FontAtlas atlas_;
};

TEST_F(FontAtlasTest, LinesWrapInsideTheirRectAndAlign) {
    const Rect box{100, 50, 200, 300};
    const std::string text = "The next station is Lindenberg Hauptbahnhof, platform two";
    const auto quads =
        atlas_.Layout(text, FontStyle::Regular, 20, box, TextAlignment::UpperCenter, true, 1);
    ASSERT_FALSE(quads.empty());
    float top = 1e9f, bottom = -1e9f;
    int lines = 0;
    // Starts far above the box so that the first glyph counts as line one.
    float lastY = -1e9f;
    for (const GlyphQuad& q : quads) {
        // One pixel of slack on either side of the range 100 to 300.
        EXPECT_GE(q.min.x, box.x - 1);
        EXPECT_LE(q.max.x, box.x + box.width + 1);
        top = std::min(top, q.min.y);
        bottom = std::max(bottom, q.max.y);
        // Tops differ within a line, as between "T" and "e", so only a drop of more than 15 pixels
        // at size 20 counts as a new line. lastY moves only then, which keeps small differences
        // from adding up.
        if (q.min.y > lastY + 15) {
            ++lines;
            lastY = q.min.y;
        }
    }
    EXPECT_GE(lines, 3);
    EXPECT_GE(top, box.y);
    // UpperCenter starts the text at the top of the box, so the highest glyph lies between 50 and
    // 70.
    EXPECT_LT(top, box.y + 20);
    // Without wrapping it is one line, running past the rect.
    const auto one =
        atlas_.Layout(text, FontStyle::Regular, 20, box, TextAlignment::MiddleLeft, false, 1);
    float right = 0;
    for (const GlyphQuad& q : one) right = std::max(right, q.max.x);
    EXPECT_GT(right, box.x + box.width + 100);
    // Centred text sits about the middle of the rect.
    const auto centred =
        atlas_.Layout("88:88", FontStyle::Bold, 40, box, TextAlignment::MiddleCenter, false, 1);
    float minX = 1e9f, maxX = 0, minY = 1e9f, maxY = 0;
    for (const GlyphQuad& q : centred) {
        minX = std::min(minX, q.min.x);
        maxX = std::max(maxX, q.max.x);
        minY = std::min(minY, q.min.y);
        maxY = std::max(maxY, q.max.y);
    }
    // The box's centre is (200, 200). The vertical tolerance is wider because the quads bound the
    // glyphs, not the full line height.
    EXPECT_NEAR((minX + maxX) / 2, box.x + box.width / 2, 3);
    EXPECT_NEAR((minY + maxY) / 2, box.y + box.height / 2, 6);
}

TEST_F(FontAtlasTest, IconsComeFromTheIconFontAndBoldIsWider) {
    const std::uint32_t pause = IconCodepoint("fa-pause");
    ASSERT_EQ(pause, 0xf04cu);
    // The "fa-" prefix is optional, and 0 stands for an unknown name.
    EXPECT_EQ(IconCodepoint("pause"), pause);
    EXPECT_EQ(IconCodepoint("no-such-icon"), 0u);
    const FontAtlas::Glyph& g = atlas_.Get(FontStyle::Regular, pause, 32);
    EXPECT_GT(g.size.x, 10);
    EXPECT_GT(g.size.y, 10);
    // Inline icons in text: "\uf04c" in UTF-8.
    EXPECT_EQ(DecodeUtf8("\xef\x81\x8c").at(0), pause);
    // Six bytes make four code points, as the last two letters take two bytes each.
    EXPECT_EQ(DecodeUtf8("Gr\xc3\xbc\xc3\x9f").size(), 4u);
    // The byte 0xFF can't occur in UTF-8; it decodes to the replacement character instead of being
    // dropped.
    EXPECT_EQ(DecodeUtf8("\xff").at(0), 0xFFFDu);
    EXPECT_GT(atlas_.MeasureLine("Brake", FontStyle::Bold, 24),
              atlas_.MeasureLine("Brake", FontStyle::Regular, 24));
    // Glyphs cover pixels of the atlas.
    int covered = 0;
    // Each atlas pixel is one byte of coverage, and those more than half covered are counted.
    for (std::uint8_t p : atlas_.pixels()) covered += p > 128;
    EXPECT_GT(covered, 50);
}

TEST(FontAtlasLoad, AMissingFontIsNamedInTheMessage) {
    FontAtlas atlas;
    std::string error;
    // The same atlas and error string are used for both loads, so a failed Load must leave the
    // atlas fit for another try.
    EXPECT_FALSE(atlas.Load("/nonexistent/Missing.ttf", "/nonexistent/Missing-Bold.ttf",
                            "/nonexistent/icons.ttf", &error));
    EXPECT_NE(error.find("/nonexistent/Missing.ttf"), std::string::npos) << error;
    // A file that is not a font.
    EXPECT_FALSE(atlas.Load(PR_TEST_FIXTURES "/scenes/Good.json",
                            PR_TEST_FIXTURES "/scenes/Good.json",
                            PR_TEST_FIXTURES "/scenes/Good.json", &error));
    EXPECT_NE(error.find("not a font"), std::string::npos) << error;
}

}  // namespace
}  // namespace engine
