// The mesh kit: the low-poly shapes the game's art is made of, built in code. Flat shaded,
// coloured per vertex, metres, y up, +z forward, +x right. Solids sit centred on the origin
// unless said otherwise; scenery (trees, buildings, figures, cars) stands on y = 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/render/mesh.h"

namespace engine::meshkit {

// ----- solids
MeshHandle Box(const Vec3& size = {1, 1, 1}, const Color& color = Color::White());
// Axis along y, centred.
MeshHandle Cylinder(float radius = 0.5f, float height = 1, int segments = 12,
                    const Color& color = Color::White(), bool capped = true);
// From y = 0 up to `height`; a top radius of 0 makes a point.
MeshHandle Cone(float bottomRadius, float topRadius, float height, int segments = 8,
                const Color& color = Color::White());
// Low-poly: a handful of rings and segments look better faceted than smooth.
MeshHandle Sphere(float radius = 0.5f, int rings = 6, int segments = 10,
                  const Color& color = Color::White());
// Along y, centred, `height` end to end.
MeshHandle Capsule(float radius = 0.25f, float height = 1.5f, int segments = 8,
                   const Color& color = Color::White());
// Facing up, centred, subdivided into quads; uv spans 0..uvScale.
MeshHandle Plane(float width = 10, float depth = 10, int divisionsX = 1, int divisionsZ = 1,
                 const Color& color = Color::White(), float uvScale = 1);
// A soft dark disc lying on y = 0 (alpha from `alpha` at the centre to 0 at the rim): a blob
// shadow under a tree, a person or a car. Draw it transparent and unlit.
MeshHandle ShadowDisc(float radius = 1, float alpha = 0.35f, int segments = 10);
// A 1 x 1 square facing -z (towards a camera looking along +z): signs, billboards.
MeshHandle Quad(float width = 1, float height = 1, const Color& color = Color::White());

// ----- paths
float PathLength(const std::vector<Vec3>& path);
// Position and axes at `distance` along the path (clamped to its ends); right is level.
struct PathFrame {
    Vec3 position{0, 0, 0};
    Vec3 forward{0, 0, 1};
    Vec3 right{1, 0, 0};
    Vec3 up{0, 1, 0};
    Mat4 matrix() const;
};
PathFrame SamplePath(const std::vector<Vec3>& path, float distance);
// Transforms every `spacing` metres (sleepers, poles, fence posts), `offset` in the local
// frame (x right, y up, z forward), for an InstancedMeshRenderer or for Append.
std::vector<Mat4> PlaceAlongPath(const std::vector<Vec3>& path, float spacing, float start = 0,
                                 const Vec3& offset = {0, 0, 0});

// The path moved sideways by `across` (right is positive) and up by `up`, point by point:
// the two rails of a track, a fence beside it.
std::vector<Vec3> OffsetPath(const std::vector<Vec3>& path, float across, float up = 0);

// Sweeps a 2D profile (x right, y up, metres) along a 3D path. A closed profile runs
// anticlockwise around the solid; an open one shows the side to the right of its direction.
// u grows along the profile and v along the path, both in metres times uvScale.
struct ExtrudeOptions {
    bool closedProfile = false;
    bool capEnds = false;
    Color color = Color::White();
    // One colour per profile edge (edge i joins point i and i + 1); overrides `color`.
    std::vector<Color> edgeColors;
    Vec2 uvScale{1, 1};
};
MeshHandle Extrude(const std::vector<Vec2>& profile, const std::vector<Vec3>& path,
                   const ExtrudeOptions& options = {});

// Profiles for the railway and its surroundings.
std::vector<Vec2> RailProfile();  // one rail, closed; the head's top is edge kRailTopEdge
constexpr int kRailTopEdge = 6;
std::vector<Vec2> BallastProfile(float topWidth = 3.0f, float bottomWidth = 4.4f,
                                 float height = 0.35f);  // open, upper side
std::vector<Vec2> RoadProfile(float width = 6.0f);       // open, flat, upper side
std::vector<Vec2> PlatformProfile(float width = 3.5f, float height = 0.9f);  // closed box
// Open arch seen from inside, floor at y = 0.
std::vector<Vec2> TunnelProfile(float width = 6.0f, float wallHeight = 3.5f, int archSegments = 8);
// An I-beam, closed: bridge girders.
std::vector<Vec2> GirderProfile(float height = 1.2f, float width = 0.5f, float web = 0.08f);

// A strip of ground following a path: the track's terrain. Heights come from `height`
// (metres above the path) of the distance along the path and the signed offset across it.
struct TerrainStripOptions {
    float widthLeft = 60;
    float widthRight = 60;
    int divisionsAcross = 12;
    float step = 10;  // metres between rows along the path
    // Columns crowd towards the path: 1 spaces them evenly, 2 quadratically (fine near the
    // track where the camera is, coarse far out).
    float acrossCurve = 1;
    // Added to the distance along the path given to `height`: a strip that continues another.
    float alongOffset = 0;
    std::function<float(float along, float across)> height;
    Color nearColor{0.45f, 0.66f, 0.30f, 1};
    Color farColor{0.32f, 0.52f, 0.25f, 1};
    float colorJitter = 0.05f;  // per-face brightness noise, so the ground reads as faceted
    // Patches of another colour (straw in a meadow, rock on a hill) about `patchSize` metres
    // across, covering roughly `patchAmount` of the ground (0 for none).
    Color patchColor{0.70f, 0.68f, 0.40f, 1};
    float patchAmount = 0;
    float patchSize = 40;
    std::uint32_t seed = 1;
};
MeshHandle TerrainStrip(const std::vector<Vec3>& path, const TerrainStripOptions& options = {});

// ----- scenery
enum class TreeKind { Round, Pine };
struct TreeOptions {
    TreeKind kind = TreeKind::Round;
    float height = 6;
    Color trunk{0.45f, 0.32f, 0.22f, 1};
    Color leaves{0.30f, 0.55f, 0.25f, 1};
    std::uint32_t seed = 1;  // shape and colour jitter
};
// With cruder shapes of itself for beyond ten and twenty-five heights (Mesh::lowDetail).
MeshHandle Tree(const TreeOptions& options = {});

enum class RoofKind { Flat, Gable };
struct BuildingOptions {
    float width = 8;  // along x
    float depth = 6;  // along z
    int floors = 2;
    float floorHeight = 3;
    RoofKind roof = RoofKind::Gable;
    Color wall{0.78f, 0.48f, 0.36f, 1};
    Color roofColor{0.35f, 0.38f, 0.44f, 1};
    Color window{0.25f, 0.32f, 0.40f, 1};
    Color door{0.36f, 0.24f, 0.18f, 1};
    std::uint32_t seed = 1;
};
MeshHandle Building(const BuildingOptions& options = {});

// A simple person facing +z with feet at y = 0: capsule body, head, arms and legs.
struct FigureOptions {
    float height = 1.75f;
    Color skin{0.93f, 0.76f, 0.62f, 1};
    Color shirt{0.35f, 0.45f, 0.62f, 1};
    Color trousers{0.28f, 0.28f, 0.32f, 1};
    Color hair{0.30f, 0.22f, 0.15f, 1};
    float swingDegrees = 0;  // walking pose: arms and legs swung this far, opposite pairs
};
MeshHandle Figure(const FigureOptions& options = {});
// The parts for an animated figure: each limb hangs from its pivot at y = 0 (shoulder or hip)
// so rotating its object about x swings it.
struct FigureParts {
    MeshHandle body;  // torso and head, feet at y = 0
    MeshHandle arm;
    MeshHandle leg;
    Vec3 leftShoulder, rightShoulder, leftHip, rightHip;  // pivots in the figure's space
};
FigureParts MakeFigureParts(const FigureOptions& options = {});

struct CarOptions {
    float length = 4.2f;
    float width = 1.8f;
    float height = 1.45f;
    Color body{0.75f, 0.20f, 0.18f, 1};
    Color glass{0.20f, 0.26f, 0.32f, 1};
    Color wheel{0.12f, 0.12f, 0.13f, 1};
};
MeshHandle Car(const CarOptions& options = {});

// ----- meshes by name, for MeshRenderer::mesh in scene files
// Built in: box, cube, cylinder, cone, sphere, capsule, plane, quad, shadow, tree, pine,
// building, house, figure, car. Shared: change a copy, not these.
MeshHandle Named(const std::string& name);  // null when unknown
void RegisterNamed(const std::string& name, MeshHandle mesh);
std::vector<std::string> NamedMeshes();

}  // namespace engine::meshkit
