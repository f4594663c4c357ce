// The mesh kit's shapes: sizes, closed solids facing outwards, extrusions along bent paths,
// terrain heights and baked colour sets. No GL needed.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/render/mesh.h"
#include "platform/render/mesh_kit.h"

namespace engine {
namespace {

using namespace meshkit;

void ExpectWellFormed(const Mesh& m, const std::string& what) {
    ASSERT_FALSE(m.vertices.empty()) << what;
    ASSERT_EQ(m.indices.size() % 3, 0u) << what;
    for (std::uint32_t i : m.indices) ASSERT_LT(i, m.vertices.size()) << what;
    for (const Vertex& v : m.vertices)
        ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-4f) << what << ": normal not unit length";
}

// Every face of a convex solid looks away from its centre (so back-face culling keeps it).
void ExpectFacingOutwards(const Mesh& m, const Vec3& centre, const std::string& what) {
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        const Vec3 a = m.vertices[m.indices[t]].position, b = m.vertices[m.indices[t + 1]].position,
                   c = m.vertices[m.indices[t + 2]].position;
        const Vec3 wound = glm::cross(b - a, c - a);
        if (glm::length(wound) < 1e-9f) continue;
        const Vec3 mid = (a + b + c) / 3.0f;
        ASSERT_GT(glm::dot(wound, mid - centre), 0)
            << what << ": triangle " << t / 3 << " faces in";
        ASSERT_GT(glm::dot(m.vertices[m.indices[t]].normal, glm::normalize(wound)), 0.99f)
            << what << ": normal disagrees with winding";
    }
}

TEST(MeshKit, ConvexSolidsAreClosedOutwardAndSized) {
    struct Case {
        std::string name;
        MeshHandle mesh;
        std::size_t vertices;
        Vec3 size;
        Vec3 centre;
    };
    const Case cases[] = {
        {"box", Box({2, 3, 4}), 24, {2, 3, 4}, {0, 0, 0}},
        // 12 side quads, and each cap a fan of 12 triangles about a centre
        {"cylinder", Cylinder(0.5f, 2, 12), 12 * 4 + 2 * 13, {1, 2, 1}, {0, 0, 0}},
        {"cone", Cone(1, 0, 2, 8), 8 * 3 + 9, {2, 2, 2}, {0, 0.5f, 0}},
        {"sphere", Sphere(1, 6, 10), 2 * 10 * 3 + 4 * 10 * 4, {2, 2, 1.902f}, {0, 0, 0}},
        {"capsule", Capsule(0.5f, 3, 8), 0, {1, 3, 1}, {0, 0, 0}},
        {"plane", Plane(10, 6, 4, 2), 5 * 3, {10, 0, 6}, {0, -1, 0}},  // a welded grid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectWellFormed(*c.mesh, c.name);
        if (c.vertices) {
            EXPECT_EQ(c.mesh->vertices.size(), c.vertices);
        }
        const Vec3 size = c.mesh->bounds().size();
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(size[k], c.size[k], 0.02f * std::max(1.0f, c.size[k]));
        ExpectFacingOutwards(*c.mesh, c.centre, c.name);
    }
}

TEST(MeshKit, SceneryStandsOnTheGroundWithUnitNormals) {
    const std::pair<std::string, MeshHandle> cases[] = {
        {"round tree", Tree({TreeKind::Round, 6})},
        {"pine", Tree({TreeKind::Pine, 9})},
        {"building", Building()},
        {"flat roof", Building({8, 6, 3, 3, RoofKind::Flat})},
        {"figure", Figure({1.8f})},
        {"car", Car()},
    };
    for (const auto& [name, mesh] : cases) {
        ExpectWellFormed(*mesh, name);
        EXPECT_NEAR(mesh->bounds().min.y, 0, 0.05f) << name;
    }
    EXPECT_NEAR(Tree({TreeKind::Pine, 9}).get()->bounds().max.y, 9, 1.0f);
    EXPECT_NEAR(Figure({1.8f})->bounds().max.y, 1.8f, 0.08f);
    EXPECT_NEAR(Building({8, 6, 2, 3, RoofKind::Flat})->bounds().max.y, 6.3f, 0.05f);
    // The walking pose swings limbs forward and back, so the figure gets deeper.
    EXPECT_GT(Figure({1.8f, {}, {}, {}, {}, 30})->bounds().size().z,
              Figure({1.8f})->bounds().size().z + 0.2f);
}

TEST(MeshKit, ExtrusionFollowsThePathAndKeepsItsWidthThroughBends) {
    // A 4 m road along +z for 10 m, then a right-angle turn to +x for 10 m.
    const std::vector<Vec3> path = {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}};
    ExtrudeOptions options;
    options.uvScale = {1, 0.5f};
    const MeshHandle road = Extrude(RoadProfile(4), path, options);
    ExpectWellFormed(*road, "road");
    EXPECT_EQ(road->vertices.size(), 3u * 2);  // three cross-sections of two points
    for (const Vertex& v : road->vertices) EXPECT_GT(v.normal.y, 0.999f) << "road faces down";
    // The mitred corner: outer edge at (-2, 12), inner at (2, 8); the end spans z 8..12.
    const Bounds& b = road->bounds();
    EXPECT_NEAR(b.min.x, -2, 1e-4f);
    EXPECT_NEAR(b.max.x, 10, 1e-4f);
    EXPECT_NEAR(b.min.z, 0, 1e-4f);
    EXPECT_NEAR(b.max.z, 12, 1e-4f);
    // v runs along the path in metres times the scale: 20 m at the far end.
    float maxV = 0, maxU = 0;
    for (const Vertex& v : road->vertices) {
        maxV = std::max(maxV, v.uv.y);
        maxU = std::max(maxU, v.uv.x);
    }
    EXPECT_NEAR(maxV, 20 * 0.5f, 1e-4f);
    EXPECT_NEAR(maxU, 4, 1e-4f);
    EXPECT_NEAR(PathLength(path), 20, 1e-5f);
}

TEST(MeshKit, ClosedProfilesAreSolidsAndCapsCloseThem) {
    const std::vector<Vec3> straight = {{0, 0, 0}, {0, 0, 25}, {0, 0, 50}};
    ExtrudeOptions rail;
    rail.closedProfile = true;
    rail.capEnds = true;
    rail.color = Color::Black();
    rail.edgeColors.assign(12, Color::Black());
    rail.edgeColors[kRailTopEdge] = Color::White();
    const MeshHandle mesh = Extrude(RailProfile(), straight, rail);
    ExpectWellFormed(*mesh, "rail");
    EXPECT_NEAR(mesh->bounds().size().z, 50, 1e-4f);
    EXPECT_NEAR(mesh->bounds().size().y, 0.172f, 1e-4f);
    // The bright top line is the rail head's upper face; the caps face along the path.
    int whiteUp = 0, white = 0, capTriangles = 0;
    for (std::size_t t = 0; t < mesh->indices.size(); t += 3) {
        const Vertex& v = mesh->vertices[mesh->indices[t]];
        if (v.color == Vec4(1, 1, 1, 1)) {
            ++white;
            whiteUp += v.normal.y > 0.999f;
        }
        capTriangles += std::abs(v.normal.z) > 0.999f;
    }
    EXPECT_EQ(white, 2 * 2);  // one quad per path segment
    EXPECT_EQ(whiteUp, white);
    EXPECT_EQ(capTriangles, 2 * 12);  // a fan of one triangle per profile edge at each end
    // Corners shared along the rail are stored once: three cross-sections of 12 edges, plus
    // two fans of 13.
    EXPECT_EQ(mesh->vertices.size(), 3u * 12 * 2 + 2 * 13);
}

TEST(MeshKit, PlacementsAlongAPathAreEvenlySpacedAndAligned) {
    const std::vector<Vec3> path = {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}};
    const auto sleepers = PlaceAlongPath(path, 0.5f, 0, {0, 0.3f, 0});
    ASSERT_EQ(sleepers.size(), 41u);  // 0, 0.5, ..., 20
    for (std::size_t i = 1; i < sleepers.size(); ++i) {
        const Vec3 a(sleepers[i - 1][3]), b(sleepers[i][3]);
        EXPECT_NEAR(glm::length(b - a), 0.5f, 1e-4f) << i;
        EXPECT_NEAR(a.y, 0.3f, 1e-5f);
    }
    // On the second leg, forward (the z axis of the placement) points along +x.
    const Mat4& late = sleepers[30];
    EXPECT_NEAR(late[2].x, 1, 1e-5f);
    EXPECT_NEAR(late[0].z, -1, 1e-5f);  // right of +x is -z
    const auto offset = OffsetPath(path, 1.0f, 0.2f);
    EXPECT_NEAR(offset[0].x, 1, 1e-5f);
    EXPECT_NEAR(offset[0].y, 0.2f, 1e-5f);
    EXPECT_NEAR(offset[2].z, 9, 1e-5f);
}

TEST(MeshKit, TerrainStripTakesItsHeightsFromTheFunction) {
    const std::vector<Vec3> path = {{0, 0, 0}, {0, 0, 100}};
    TerrainStripOptions o;
    o.widthLeft = 20;
    o.widthRight = 40;
    o.divisionsAcross = 6;
    o.step = 10;
    o.height = [](float along, float across) { return along * 0.01f + across * 0.1f; };
    const MeshHandle terrain = TerrainStrip(path, o);
    ExpectWellFormed(*terrain, "terrain");
    EXPECT_EQ(terrain->triangleCount(), 10u * 6 * 2);
    for (const Vertex& v : terrain->vertices) {
        EXPECT_NEAR(v.position.y, v.position.z * 0.01f + v.position.x * 0.1f, 1e-3f);
        EXPECT_GT(v.normal.y, 0);
    }
    EXPECT_NEAR(terrain->bounds().min.x, -20, 1e-4f);
    EXPECT_NEAR(terrain->bounds().max.x, 40, 1e-4f);
}

TEST(MeshColorSets, StoredSetsApplyAgainAndBakedLightShadesByFacing) {
    const MeshHandle house = Building({8, 6, 2, 3});
    ASSERT_TRUE(house->HasColorSet("day"));
    ASSERT_TRUE(house->HasColorSet("night"));
    const auto day = *house->FindColorSet("day");
    const std::uint64_t before = house->version();
    ASSERT_TRUE(house->ApplyColorSet("night"));
    EXPECT_GT(house->version(), before);
    EXPECT_NE(house->vertices[0].color, day[0]);
    ASSERT_TRUE(house->ApplyColorSet("day"));
    for (std::size_t i = 0; i < day.size(); ++i) ASSERT_EQ(house->vertices[i].color, day[i]);
    EXPECT_FALSE(house->ApplyColorSet("dusk"));
    EXPECT_FALSE(house->AddColorSet("short", {Vec4(1)}));

    // A box lit from above: its top comes out brighter than its bottom.
    const MeshHandle box = Box();
    box->BakeLighting("sun", {0, -1, 0}, Color::White(), {0.3f, 0.3f, 0.3f, 1},
                      {0.1f, 0.1f, 0.1f, 1});
    ASSERT_TRUE(box->ApplyColorSet("sun"));
    float top = 0, bottom = 0;
    for (const Vertex& v : box->vertices) {
        if (v.normal.y > 0.9f) top = v.color.r;
        if (v.normal.y < -0.9f) bottom = v.color.r;
    }
    EXPECT_NEAR(top, 1.0f, 1e-4f);  // 0.3 ambient + 1 sun, clamped
    EXPECT_NEAR(bottom, 0.1f, 1e-4f);
}

TEST(MeshKit, BoundsFollowRotationAndScale) {
    const Bounds b{{-1, -1, -1}, {1, 1, 1}};
    const Mat4 m = glm::translate(Mat4(1.0f), Vec3(10, 0, 0)) *
                   glm::mat4_cast(EulerDegrees({0, 45, 0})) * glm::scale(Mat4(1.0f), Vec3(2, 1, 1));
    const Bounds t = b.Transformed(m);
    EXPECT_NEAR(t.center().x, 10, 1e-4f);
    EXPECT_NEAR(t.size().x, 3 * std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(t.size().y, 2, 1e-4f);
}

TEST(MeshKit, EveryNamedMeshExistsAndIsShared) {
    for (const std::string& name : NamedMeshes()) {
        const MeshHandle a = Named(name);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(a, Named(name)) << name;
        ExpectWellFormed(*a, name);
    }
    EXPECT_EQ(Named("teapot"), nullptr);
    const MeshHandle custom = Box({1, 2, 3});
    RegisterNamed("crate_tall", custom);
    EXPECT_EQ(Named("crate_tall"), custom);
}

}  // namespace
}  // namespace engine
