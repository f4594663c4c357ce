// What the renderer draws, read back from a real offscreen GL ES context: batching, culling,
// materials, fog, transparency, particles, motion blur, UI fills and screenshots.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/render/camera.h"
#include "platform/render/driver_pages.h"
#include "platform/render/environment.h"
#include "platform/render/gl.h"
#include "platform/render/light.h"
#include "platform/render/mesh_kit.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particles.h"
#include "render_gl_fixture.h"

namespace engine {
namespace {

// Draws small scenes through the real renderer and judges them by the pixels read back and by the
// renderer's counters. SetUp leaves a world with a camera, a sun and a black background, so a
// pixel nothing covers reads as black. A test then adds objects, mostly through Box, draws with
// DrawFrames and samples the returned bitmap or reads renderer_->stats(), which must happen after
// the frame in question. The view is 1280 by 720 with a 60 degree vertical field, so a point x
// metres aside at depth z lands about 623 * x / z pixels from the middle.
class RendererTest : public GlTest {
  protected:
    // A camera at the origin looking along +z over a black background, no fog, a plain sun.
    void SetUp() override {
        GlTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so this one has to
        // stop by itself before it touches a world that may not exist.
        if (HasFatalFailure()) return;
        GameObject& c = world_->CreateGameObject("Camera");
        camera_ = &c.AddComponent<Camera>();
        camera_->clearFlags = CameraClear::SolidColor;
        camera_->backgroundColor = Color::Black();
        camera_->fieldOfView = 60;
        Environment& env = RenderScene::Of(*world_).environment;
        // Fog would tint colours by distance, so the tests that need it turn it on themselves.
        env.fogMode = FogMode::Off;
        GameObject& sun = world_->CreateGameObject("Sun");
        sun.transform().SetEulerAngles({50, 0, 0});
        sun.AddComponent<Light>();
    }

    // The new object belongs to the world, and the returned reference is good until that object is
    // destroyed. Boxes are unlit by default so that the material colour can be compared with the
    // screen directly; pass false for unlit to have the sun shade them.
    MeshRenderer& Box(const Vec3& at, const Color& color, float size = 1, bool unlit = true) {
        GameObject& g = world_->CreateGameObject("Box");
        g.transform().SetPosition(at);
        g.transform().SetLocalScale(Vec3(size));
        auto& r = g.AddComponent<MeshRenderer>();
        r.mesh = "box";
        r.material.color = color;
        r.material.unlit = unlit;
        return r;
    }

    // Averages a 20 by 20 pixel patch around the middle of the frame, (640, 360), so one odd pixel
    // does not decide a test.
    Color Centre(const Bitmap& frame) { return frame.Average(630, 350, 650, 370); }

    // Owned by its game object in the world; set in SetUp.
    Camera* camera_ = nullptr;
};

TEST_F(RendererTest, RenderersSharingAMeshAreDrawnInOneCall) {
    // A grid of 20 columns and 15 rows, x from -15 to 13.5 and y from -10 to 11. At 40 m the view
    // reaches about 23 m up and down and 41 m to each side, so no box is culled and the count can
    // be exact.
    for (int i = 0; i < 300; ++i)
        Box({(i % 20) * 1.5f - 15, (i / 20) * 1.5f - 10, 40}, Color(i / 300.0f, 0.5f, 0.5f, 1), 1,
            false);
    DrawFrames(1);
    const RenderStats& s = renderer_->stats();
    EXPECT_EQ(s.objectsDrawn, 300);
    EXPECT_EQ(s.drawCalls, 1) << "300 boxes of many colours in one instanced draw";
    // A box has six faces of two triangles each, so 3600 in all; instances are counted, not just
    // the mesh once.
    EXPECT_EQ(s.triangles, 300 * 12);
}

TEST_F(RendererTest, AMeshKeptOnlyOnTheGpuIsStillDrawnInItsOwnColours) {
    // Vertex colours reach the screen within a step of eight bits once packed for the GL, and a
    // mesh whose CPU copy is dropped after its upload goes on being drawn and counted.
    MeshHandle box = std::make_shared<Mesh>(*meshkit::Box());
    // The box was copied above because the kit's own mesh is compared with at the end and must
    // keep its vertices and colours.
    for (Vertex& v : box->vertices) v.color = {0.2f, 0.6f, 1.0f, 1};
    // Marks the edited vertices as new data before the mesh is first drawn.
    box->MarkChanged();
    box->releaseAfterUpload = true;
    MeshRenderer& r = Box({0, 0, 5}, Color::White());
    // Replaces the mesh named "box" that the helper set. The white material leaves the vertex
    // colours as they are.
    r.SetMesh(box);
    // One frame would only prove the upload. The later ones have no CPU vertices left to fall back
    // on and must draw from the GL buffers alone.
    for (int frame = 0; frame < 3; ++frame) {
        const Color c = Centre(DrawFrames(1));
        EXPECT_NEAR(c.r, 0.2f, 0.01f) << "frame " << frame;
        EXPECT_NEAR(c.g, 0.6f, 0.01f) << "frame " << frame;
        EXPECT_NEAR(c.b, 1.0f, 0.01f) << "frame " << frame;
        EXPECT_EQ(renderer_->stats().triangles, 12) << "frame " << frame;
    }
    EXPECT_TRUE(box->released());
    EXPECT_TRUE(box->vertices.empty());
    // The vertex array is empty by now, so the count has to be remembered by the mesh rather than
    // taken from the array's size.
    EXPECT_EQ(box->vertexCount(), meshkit::Box()->vertices.size());
}

TEST_F(RendererTest, UnlitColoursShowExactlyAndFogHidesTheFar) {
    Box({0, 0, 5}, {1, 0, 0, 1});
    Color c = Centre(DrawFrames(1));
    EXPECT_NEAR(c.r, 1, 0.01f);
    EXPECT_NEAR(c.g, 0, 0.01f);

    Environment& env = RenderScene::Of(*world_).environment;
    env.fogMode = FogMode::Linear;
    // With the horizon colour switched off, fogColor is what the fog fades to, which lets the test
    // predict the blend.
    env.fogUsesHorizon = false;
    env.fogColor = {0, 0, 1, 1};
    env.fogStart = 1;
    env.fogEnd = 9;
    c = Centre(DrawFrames(1));  // the box's face at 4.5 m: a little over 40% fogged
    // Linear fog leaves (end - distance) / (end - start) of the object's colour: (9 - 4.5) / 8 =
    // 0.5625 red, and the remaining 0.4375 is blue fog.
    EXPECT_NEAR(c.r, (9 - 4.5f) / 8, 0.05f);
    EXPECT_NEAR(c.b, 1 - (9 - 4.5f) / 8, 0.05f);
    // The face at 4.5 m is now past the end, where the share of the object's own colour must be
    // held at zero instead of going negative.
    env.fogEnd = 3;
    c = Centre(DrawFrames(1));
    EXPECT_LT(ColorDistance(c, env.fogColor), 0.02f) << "beyond the fog's end only fog shows";
}

TEST_F(RendererTest, CullDistancesAndTheViewDecideWhatIsDrawn) {
    // Layer 8 gets a limit of 50 m. The big box's nearest face is at 75 m, so its size does not
    // bring it back inside.
    camera_->layerCullDistances[8] = 50;
    MeshRenderer& far = Box({0, 0, 80}, {0, 1, 0, 1}, 10);
    far.gameObject().SetLayer(8);
    Box({0, 0, -20}, {1, 1, 1, 1});  // behind the camera
    Bitmap frame = DrawFrames(1);
    EXPECT_EQ(renderer_->stats().objectsDrawn, 0);
    // One box is dropped for its layer's distance and the other for being behind the camera; both
    // count as culled.
    EXPECT_EQ(renderer_->stats().objectsCulled, 2);
    EXPECT_LT(Brightness(Centre(frame)), 0.02f);

    far.gameObject().SetLayer(0);  // no distance of its own: the far plane
    frame = DrawFrames(1);
    EXPECT_EQ(renderer_->stats().objectsDrawn, 1);
    EXPECT_GT(Centre(frame).g, 0.95f);
    // The mask has one bit per layer, and ~1u clears bit 0 only. The big box was just moved to
    // that layer, so it disappears though it is still in range and in view.
    camera_->cullingMask = ~1u;  // layer 0 hidden
    frame = DrawFrames(1);
    EXPECT_LT(Brightness(Centre(frame)), 0.02f);
}

TEST_F(RendererTest, SunlightShadesFacesByTheirAngle) {
    // A lit box turned 45 degrees: its sunny and shaded faces differ, both brighter than black.
    MeshRenderer& box = Box({0, 0, 4}, {0.8f, 0.8f, 0.8f, 1}, 1.5f, false);
    // The turn puts a vertical edge towards the camera, so one face lies left of the middle of the
    // screen and another right of it.
    box.transform().SetEulerAngles({0, 45, 0});
    // The sun's 60 degree heading is not in line with the camera, so the two visible faces meet
    // its light at different angles. A sun shining straight along the view would light them
    // equally and the test could not tell shading from flat colour.
    world_->FindObjectOfType<Light>()->transform().SetEulerAngles({30, 60, 0});
    const Bitmap frame = DrawFrames(1);
    // Both patches lie 40 to 80 pixels from the middle. The box's side corners are about 165
    // pixels out, so each patch stays within one face.
    const Color left = frame.Average(560, 340, 600, 380), right = frame.Average(680, 340, 720, 380);
    EXPECT_GT(Brightness(left), 0.1f);
    EXPECT_GT(Brightness(right), 0.1f);
    EXPECT_GT(std::abs(Brightness(left) - Brightness(right)), 0.1f);
}

TEST_F(RendererTest, TransparentMaterialsBlendOverWhatIsBehind) {
    Box({0, 0, 10}, {1, 0, 0, 1}, 4);
    // The alpha of 0.5 has an effect only together with the transparent flag set next. Half blue
    // over the solid red box behind gives 0.5 red and 0.5 blue at the centre.
    MeshRenderer& glass = Box({0, 0, 5}, {0, 0, 1, 0.5f}, 1);
    glass.material.transparent = true;
    for (float x : {-3.0f, 3.0f}) Box({x, 0, 5}, {0, 1, 0, 1}, 1);
    // Over several frames: the solid boxes keep being drawn next to the blended one.
    const Bitmap frame = DrawFrames(3);
    const Color c = Centre(frame);
    EXPECT_NEAR(c.r, 0.5f, 0.05f);
    EXPECT_NEAR(c.b, 0.5f, 0.05f);
    const Camera& cam = *camera_;
    // The middle of the right box's front face, half a metre nearer than its centre. Projecting it
    // through the camera spares the test a hand-worked pixel position.
    const Vec3 side = cam.WorldToScreenPoint({3, 0, 4.5f});
    EXPECT_GT(frame.At(static_cast<int>(side.x), static_cast<int>(side.y)).g, 0.95f);
}

TEST_F(RendererTest, PicturesFromFilesAreReadWhenFirstDrawnAndMissingOnesDrawWhite) {
    const std::string dir = ::testing::TempDir();
    Bitmap red(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) red.Set(x, y, {1, 0, 0, 1});
    // The file must be on disk before the first draw, since that is when the picture is read.
    ASSERT_TRUE(SavePng(red, dir + "lazy_red.png"));
    GameObject& g = world_->CreateGameObject("Sign");
    g.transform().SetPosition({0, 0, 2});
    // At 2 m a quad 2 m wide reaches about 312 pixels to each side, so it covers the centre patch
    // whole.
    g.transform().SetLocalScale({2, 2, 1});
    auto& r = g.AddComponent<MeshRenderer>();
    r.SetMesh(meshkit::Quad());
    r.material.unlit = true;
    struct Case {
        std::string file;
        Color expected;
    };
    for (const Case& c :
         {Case{"lazy_red.png", {1, 0, 0, 1}}, Case{"lazy_gone.png", {1, 1, 1, 1}}}) {
        // This is only the key in the texture registry; the path is given separately below. Each
        // case has its own key, so the second cannot pick up the first one's picture.
        r.material.texture = "lazy " + c.file;
        textures::RegisterNamed(r.material.texture, Texture::FromFile(dir + c.file, c.file));
        EXPECT_LT(ColorDistance(Centre(DrawFrames(1)), c.expected), 0.02f) << c.file;
        // Checked after the draw, because before it neither picture has been read. The missing
        // file leaves an empty image while the sign is drawn white.
        EXPECT_EQ(textures::Named(r.material.texture)->image().empty(), c.file == "lazy_gone.png");
    }
}

TEST_F(RendererTest, TexturesTileAndScroll) {
    GameObject& g = world_->CreateGameObject("Sign");
    g.transform().SetPosition({0, 0, 2});
    g.transform().SetLocalScale({2, 2, 1});
    auto& r = g.AddComponent<MeshRenderer>();
    r.SetMesh(meshkit::Quad());
    r.material.texture = "checker";
    r.material.unlit = true;
    Bitmap frame = DrawFrames(1);
    // The samples lie 60 pixels, about 0.19 m at this depth, to either side of the quad's middle,
    // so they fall in neighbouring squares.
    const Color a = frame.At(640 - 60, 360), b = frame.At(640 + 60, 360);
    EXPECT_GT(std::abs(Brightness(a) - Brightness(b)), 0.2f) << "checker squares";
    r.material.textureOffset = {0.5f, 0};  // half a tile: the squares swap
    frame = DrawFrames(1);
    // The left sample now has to match what the right one showed before the shift.
    EXPECT_NEAR(Brightness(frame.At(640 - 60, 360)), Brightness(b), 0.05f);
}

TEST_F(RendererTest, InstancedListsDrawEveryPlacementAndFollowTheirObject) {
    GameObject& g = world_->CreateGameObject("Row");
    auto& list = g.AddComponent<InstancedMeshRenderer>();
    list.mesh = "box";
    list.material.unlit = true;
    std::vector<Mat4> placements;
    for (int i = 0; i < 50; ++i)
        placements.push_back(glm::translate(Mat4(1.0f), Vec3((i - 25) * 0.5f, 0, 30)));
    // Placements are relative to the game object's transform, so moving the object moves the whole
    // row without setting the list again.
    list.SetInstances(placements);
    g.transform().SetPosition({0, 100, 0});  // out of view
    DrawFrames(1);
    // At 30 m the view reaches only about 17 m up, so 100 m is well outside. Culling must use the
    // moved positions, not the placements as they were given.
    EXPECT_EQ(renderer_->stats().objectsDrawn, 0);
    g.transform().SetPosition({0, 0, 0});
    const Bitmap frame = DrawFrames(1);
    EXPECT_EQ(renderer_->stats().objectsDrawn, 50);
    EXPECT_EQ(renderer_->stats().drawCalls, 1);
    // Placement 25 has x = 0 and so covers the centre of the screen.
    EXPECT_GT(Brightness(Centre(frame)), 0.9f) << "the moved list is drawn where it now is";
}

// A row of placements straight ahead, `spacing` metres apart from `first` on.
InstancedMeshRenderer& Row(World& world, MeshHandle mesh, int count, float first, float spacing) {
    // The object and its list belong to the world; the caller gets a reference to the list, to
    // move it or inspect it. Placements sit 1 m below the view axis.
    GameObject& g = world.CreateGameObject("Row");
    auto& list = g.AddComponent<InstancedMeshRenderer>();
    list.SetMesh(std::move(mesh));
    std::vector<Mat4> placements;
    for (int i = 0; i < count; ++i)
        placements.push_back(glm::translate(Mat4(1.0f), Vec3(0, -1, first + i * spacing)));
    list.SetInstances(placements);
    return list;
}

TEST_F(RendererTest, EachPlacementOfAListTakesTheDetailOfItsOwnDistance) {
    // A box that gives way to a cheaper shape at 30 m and is not drawn at all past 80 m.
    MeshHandle box = std::make_shared<Mesh>(*meshkit::Box());
    // The mesh is a copy, as these settings would otherwise change the box that other users of the
    // kit share.
    box->lowDetail = meshkit::Quad();
    box->lowDetailDistance = 30;
    box->drawDistance = 80;
    Row(*world_, box, 10, 5, 10);  // at 5, 15, ... 95 m
    DrawFrames(2);
    const RenderStats& s = renderer_->stats();
    EXPECT_EQ(s.objectsDrawn, 8) << "all but the two past 80 m";
    EXPECT_EQ(s.objectsCulled, 2);
    // The boxes are at 5, 15 and 25 m and the quads at 35 to 75 m, so 36 + 10 = 46 triangles. The
    // choice is made per placement, not once for the list.
    EXPECT_EQ(s.triangles, 3 * 12 + 5 * 2) << "three boxes near, five quads beyond 30 m";
    // One instanced call for each of the two shapes.
    EXPECT_EQ(s.drawCalls, 2);
}

TEST_F(RendererTest, SmallThingsWhollyInTheFullFogAreLeftOut) {
    Environment& env = RenderScene::Of(*world_).environment;
    env.fogMode = FogMode::Linear;
    env.fogStart = 20;
    env.fogEnd = 60;
    camera_->clearFlags = CameraClear::Sky;  // the fog is the sky's horizon colour
    // A case passes only if size, distance and the material's own fog flag are all weighed:
    // changing any one of them can turn a hidden box into a drawn one.
    struct Case {
        float z, size;
        bool fog;
        bool drawn;
    };
    const Case cases[] = {
        {40, 1, true, true},     // half fogged
        {70, 1, true, false},    // all fog colour over sky of the same colour
        {70, 1, false, true},    // a material without fog shows at any distance
        {150, 120, true, true},  // ground-sized: the sky below the horizon is another colour
    };
    for (const Case& c : cases) {
        MeshRenderer& r = Box({0, 0, c.z}, Color::White(), c.size);
        r.material.fog = c.fog;
        DrawFrames(1);
        EXPECT_EQ(renderer_->stats().objectsDrawn, c.drawn ? 1 : 0)
            << "box of " << c.size << " m at " << c.z << " m, fog " << c.fog;
        // Each case counts drawn objects from zero, so the box has to be gone before the next one
        // is made.
        world_->DestroyImmediate(r.gameObject());
    }
    // A fog colour of its own would show the cut: everything is drawn then.
    env.fogUsesHorizon = false;
    Box({0, 0, 70}, Color::White());
    DrawFrames(1);
    EXPECT_EQ(renderer_->stats().objectsDrawn, 1);
}

TEST_F(RendererTest, FarTreesArePicturesThatLookLikeTheTree) {
    Environment& env = RenderScene::Of(*world_).environment;
    env.skyAmbient = {0.5f, 0.5f, 0.5f, 1};
    env.groundAmbient = {0.3f, 0.3f, 0.3f, 1};
    meshkit::TreeOptions o;
    o.height = 8;
    MeshHandle tree = std::make_shared<Mesh>(*meshkit::Tree(o));
    // Without a low-detail shape the first look draws the full mesh, which makes the triangle
    // count below exact.
    tree->lowDetail = nullptr;
    InstancedMeshRenderer& row = Row(*world_, tree, 1, 30, 0);
    // The row places the tree 1 m down and this adds 3, so an 8 m tree with its foot at -4 stands
    // evenly about the view axis.
    row.transform().SetPosition({0, -3, 0});
    // Where the tree covers the screen, and its colour there.
    auto look = [&](int* covered) {
        const Bitmap frame = DrawFrames(2);  // the picture is made before the second frame
        *covered = 0;
        Color sum{0, 0, 0, 0};
        for (int y = 0; y < frame.height; y += 2)
            for (int x = 0; x < frame.width; x += 2) {
                const Color c = frame.At(x, y);
                // The background is black, so anything darker than this is taken as not covered by
                // the tree.
                if (Brightness(c) < 0.01f) continue;
                ++*covered;
                sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, 1};
            }
        // At least 1, so a frame with no tree in it gives black instead of a division by zero.
        const float n = std::max(1, *covered);
        return Color{sum.r / n, sum.g / n, sum.b / n, 1};
    };
    int meshPixels = 0, picturePixels = 0;
    const Color meshColor = look(&meshPixels);
    EXPECT_EQ(renderer_->stats().triangles, static_cast<long>(tree->triangleCount()));
    // The tree stands at 30 m, beyond these 16, so from here on the picture takes the mesh's
    // place.
    tree->impostorDistance = 2;  // metres per metre of scale: 16 m for this tree
    const Color pictureColor = look(&picturePixels);
    EXPECT_EQ(renderer_->stats().triangles, 2) << "one quad stands in for the tree";
    // Without this a blank screen would pass: zero picture pixels are within 15% of zero mesh
    // pixels. The counts take every second pixel in both directions, so they are about a quarter
    // of the real area.
    ASSERT_GT(meshPixels, 1000);
    EXPECT_NEAR(picturePixels, meshPixels, meshPixels * 0.15) << "about the same outline";
    EXPECT_LT(ColorDistance(pictureColor, meshColor), 0.06f)
        << "lit alike: " << pictureColor.r << "," << pictureColor.g << "," << pictureColor.b
        << " against " << meshColor.r << "," << meshColor.g << "," << meshColor.b;
}

TEST_F(RendererTest, ParticlesAreDrawnFacingTheCamera) {
    GameObject& g = world_->CreateGameObject("Sparks");
    g.transform().SetPosition({0, 0, 6});
    auto& e = g.AddComponent<ParticleEmitter>();
    // The preset goes first, since the settings after it replace parts of it.
    e.ApplyPreset(ParticlePreset::Smoke);
    e.startColor = e.endColor = {1, 1, 1, 1};
    e.speed = 0;
    e.gravity = {0, 0, 0};
    e.drift = 0;
    e.startSize = e.endSize = 2;
    // No steady emission, so the single particle from Emit is the only one and the count can be
    // exact. With speed, gravity and drift at zero it stays at the emitter.
    e.rate = 0;
    e.Emit(1);
    const Bitmap frame = DrawFrames(15);  // past its short fade-in
    EXPECT_EQ(renderer_->stats().particles, 1);
    EXPECT_GT(Brightness(Centre(frame)), 0.6f) << "the particle's soft centre";
    // A 2 m particle at 6 m reaches about 104 pixels from the middle; this sample is 160 above it.
    EXPECT_LT(Brightness(frame.At(640, 200)), 0.02f) << "and nothing far from it";
}

TEST_F(RendererTest, MotionBlurLeavesATrailOnlyWhenOn) {
    MeshRenderer& box = Box({-1.5f, 0, 5}, Color::White());
    // Shows the box on the left long enough to be in the earlier picture, moves it 3 m right in
    // one go and draws one more frame. What is left of it at the old place is the trail.
    auto trailAt = [&](bool blur) {
        RenderScene::Of(*world_).environment.motionBlur = blur;
        box.transform().SetPosition({-1.5f, 0, 5});
        DrawFrames(2);
        box.transform().SetPosition({1.5f, 0, 5});
        const Bitmap frame = DrawFrames(1);
        // On the left the box spans about x 363 to 501, so the patch is inside it; on the right it
        // starts near 779 and cannot brighten the patch itself.
        return Brightness(frame.Average(380, 350, 420, 370));  // where the box was
    };
    EXPECT_LT(trailAt(false), 0.02f);
    EXPECT_GT(trailAt(true), 0.2f);
}

TEST_F(RendererTest, UiFillsAndRoundedCorners) {
    GameObject& canvas = world_->CreateGameObject("Canvas");
    // One canvas unit is one pixel, so the rectangles below can be checked at their own
    // coordinates.
    canvas.AddComponent<Canvas>().scaleMode = CanvasScaleMode::ConstantPixelSize;
    canvas.AddComponent<RectTransform>().Stretch();
    auto add = [&](const char* name, Vec2 topLeft, Vec2 size) -> Image& {
        GameObject& g = world_->CreateGameObject(name, &canvas);
        auto& rt = g.AddComponent<RectTransform>();
        // Anchor and pivot are both the top left corner. Canvas y grows upwards while the frame's
        // rows count down, which is why the offset's y is negated below.
        rt.anchorMin = rt.anchorMax = {0, 1};
        rt.pivot = {0, 1};
        rt.anchoredPosition = {topLeft.x, -topLeft.y};
        rt.sizeDelta = size;
        auto& img = g.AddComponent<Image>();
        img.color = Color::White();
        return img;
    };
    Image& bar = add("Bar", {100, 100}, {400, 40});
    bar.imageType = ImageType::Filled;
    bar.fillMethod = FillMethod::Horizontal;
    // A quarter of 400 pixels: the bar is filled from x 100 to 200, between the two samples at 150
    // and 300.
    bar.SetFillAmount(0.25f);
    Image& dial = add("Dial", {700, 300}, {200, 200});
    dial.sprite = "circle";
    dial.imageType = ImageType::Filled;
    dial.fillMethod = FillMethod::Radial360;
    dial.fillOrigin = 0;  // from the bottom, clockwise: the left half first
    dial.SetFillAmount(0.5f);
    Image& panel = add("Panel", {100, 400}, {300, 200});
    panel.cornerRadius = 40;
    panel.color = {0, 1, 0, 0.5f};

    const Bitmap frame = DrawFrames(1);
    EXPECT_GT(Brightness(frame.At(150, 120)), 0.95f) << "inside the filled quarter";
    EXPECT_LT(Brightness(frame.At(300, 120)), 0.02f) << "beyond the fill";
    EXPECT_GT(Brightness(frame.At(740, 400)), 0.95f) << "left half of the dial";
    EXPECT_LT(Brightness(frame.At(860, 400)), 0.02f) << "right half still empty";
    // The corner lies in the filled left half, so only the sprite's round shape can leave it dark:
    // it is about 134 pixels from the dial's centre and the radius is 100.
    EXPECT_LT(Brightness(frame.At(705, 305)), 0.02f) << "a disc has no corners";
    EXPECT_NEAR(frame.At(250, 500).g, 0.5f, 0.03f) << "half-transparent panel";
    // The corner's arc is centred at (140, 440). This point is about 52 pixels from it, outside
    // the radius of 40, while (250, 403) is equally close to the top edge but away from the arcs.
    EXPECT_LT(frame.At(103, 403).g, 0.02f) << "rounded corner left out";
    EXPECT_NEAR(frame.At(250, 403).g, 0.5f, 0.03f) << "straight edge kept";
}

TEST_F(RendererTest, ScreenshotsRoundTripAndBadPathsAreReported) {
    Box({0, 0, 5}, {0, 1, 0, 1});
    DrawFrames(1);
    const std::string path = std::string(PR_TEST_BINARY_DIR) + "/renderer_shot.png";
    // A file left by an earlier run would otherwise be read back in place of a shot that was not
    // written.
    std::filesystem::remove(path);
    std::string error;
    ASSERT_TRUE(renderer_->SaveScreenshot(path, &error)) << error;
    Bitmap back;
    ASSERT_TRUE(LoadImageFile(path, back, &error)) << error;
    EXPECT_EQ(back.width, 1280);
    EXPECT_EQ(back.height, 720);
    EXPECT_GT(back.At(640, 360).g, 0.95f);
    EXPECT_LT(back.At(5, 5).g, 0.02f);

    EXPECT_FALSE(renderer_->SaveScreenshot("/nonexistent-dir/shot.png", &error));
    // The message has to name the path, so a caller can show it as it is.
    EXPECT_NE(error.find("/nonexistent-dir/shot.png"), std::string::npos) << error;

    // A requested screenshot is written at the end of the next frame.
    const std::string later = std::string(PR_TEST_BINARY_DIR) + "/renderer_requested.png";
    std::filesystem::remove(later);
    renderer_->RequestScreenshot(later);
    // Asking only records the path; nothing is written until a frame has been drawn.
    EXPECT_TRUE(renderer_->screenshotPending());
    DrawFrames(1);
    EXPECT_FALSE(renderer_->screenshotPending());
    EXPECT_TRUE(std::filesystem::exists(later));
}

TEST_F(RendererTest, BrokenShadersAndMissingFontsGiveClearMessages) {
    std::string error;
    // Only the vertex shader is wrong, so the message must name the right stage as well as the
    // program.
    EXPECT_EQ(gl::BuildProgram("broken", "#version 300 es\nvoid main() { gl_Position = oops; }",
                               "#version 300 es\nvoid main() {}", &error),
              0u);
    EXPECT_NE(error.find("shader 'broken' (vertex) does not compile"), std::string::npos) << error;

    RendererOptions options;
    options.boldFont = "/nonexistent/DejaVuSans-Bold.ttf";
    // Everything but the bold font keeps its default, so the refusal can be traced to that one
    // path.
    EXPECT_EQ(Renderer::Create(*window_, options, &error), nullptr);
    EXPECT_NE(error.find("/nonexistent/DejaVuSans-Bold.ttf"), std::string::npos) << error;
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Software GL's compiler code is unmapped once programs are built; a program built after that
// (a new shader here, so the compiler surely runs) must compile and draw right, and the pages
// it brought back in are handed back again.
TEST_F(RendererTest, ProgramsBuiltAfterTheCompilerCodeIsUnmappedDrawRight) {
    Box({0, 0, 5}, {1, 0, 0, 1});
    // Builds the scene's programs first, so the compiler's code has been used before it is
    // released.
    DrawFrames(1);
    gl::ReleaseLibraryCode({"libLLVM"});
    const char* vs = R"(#version 300 es
layout(location = 0) in vec2 aCorner;
void main() { gl_Position = vec4(aCorner, 0.0, 1.0); })";
    // The second round builds its program after the release at the end of the first, so coming
    // back from that is tested too.
    for (float green : {0.25f, 0.75f}) {
        // A different constant each time: a program the driver has never seen.
        const std::string fs =
            "#version 300 es\nprecision mediump float;\nout vec4 o;\n"
            "void main() { o = vec4(0.0, " +
            std::to_string(green) + ", 1.0, 1.0); }";
        std::string error;
        const GLuint program = gl::BuildProgram("unmapped", vs, fs.c_str(), &error);
        ASSERT_NE(program, 0u) << error;
        // One triangle reaching past the screen: its long edge runs through (1, 1), so it covers
        // the whole clip square and every pixel gets the constant colour.
        const float corners[] = {-1, -1, 3, -1, -1, 3};
        GLuint vao = 0, vbo = 0;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        // The renderer leaves its own GL state behind; depth, blending, culling or a scissor box
        // could hide or tint the triangle.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        glUseProgram(program);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        // Reads straight after the raw draw. A call to DrawFrames here would paint the scene over
        // it.
        const Color c = Centre(renderer_->ReadPixels());
        EXPECT_NEAR(c.g, green, 0.01f);
        EXPECT_NEAR(c.b, 1, 0.01f);
        // A program that is still in use is deleted only once it stops being current, so it is
        // unbound first.
        glUseProgram(0);
        glBindVertexArray(0);
        glDeleteBuffers(1, &vbo);
        glDeleteVertexArrays(1, &vao);
        glDeleteProgram(program);
        EXPECT_EQ(gl::DrainErrors(), "");
        // Only llvmpipe compiles shaders through LLVM, so with another driver there may be no such
        // code to hand back.
        if (window_->glRenderer().find("llvmpipe") != std::string::npos) {
            EXPECT_GT(gl::ReleaseLibraryCode({"libLLVM"}), 0u)
                << "building the program used the compiler's code again";
        }
    }
    // The scene's own programs go on drawing.
    EXPECT_NEAR(Centre(DrawFrames(1)).r, 1, 0.01f);
}

}  // namespace
}  // namespace engine
