// The track graph: pieces of rail joined end to end and at junctions, with the pose of the
// rail at any distance along a piece and samples for drawing the rails.
//
// Conventions: distances in metres along the rail; heading in degrees about +Y with 0 looking
// along +Z and positive turning toward +X (right); grade is rise per metre of run (0.02 = 2 %);
// curvature is 1/m along the rail, positive bending right. The rail has no cant.
#pragma once

#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace engine {

enum class TrackPieceKind { Straight, Arc, Grade, Transition };

// Where a line of track begins when it does not continue another piece.
struct TrackStart {
    glm::dvec3 position{0, 0, 0};
    double heading = 0;  // degrees
};

// One piece as the level describes it.
struct TrackPieceDef {
    std::string name;
    TrackPieceKind kind = TrackPieceKind::Straight;
    double length = 0;  // m; an arc may give radius and angle instead
    double radius = 0;  // Arc: m
    double angle = 0;   // Arc: degrees turned, positive toward +X
    // Straight, Arc: constant grade. Grade: grade at the start (constant unless endGrade).
    // Transition: grade at the start; unset continues the piece before.
    std::optional<double> grade;
    std::optional<double> endGrade;  // Grade, Transition: unset meets the piece after
    // Transition (a clothoid): curvature at each end; unset meets the neighbour.
    std::optional<double> curvature;
    std::optional<double> endCurvature;
    // The piece whose end this one starts from; empty continues the piece listed before, unless
    // `start` is given (a new line).
    std::string after;
    // The piece whose start this one's end meets: closes a loop or merges into a line.
    std::string joins;
    // At a junction, a train takes the branch whose guide is enabled.
    bool guide = true;
    std::optional<TrackStart> start;
};

// The rail at one place.
struct TrackPose {
    Vec3 position{0, 0, 0};
    Vec3 tangent{0, 0, 1};  // direction of increasing distance
    Vec3 up{0, 1, 0};
    Vec3 right{1, 0, 0};
    double heading = 0;  // radians
    double grade = 0;
    double curvature = 0;
    Quat rotation() const { return LookRotation(tangent, up); }
};

// The last sines and cosines a caller's poses needed: along a straight every place has the same
// heading and grade, so a train's bodies there share them.
struct TrackPoseMemo {
    struct Angle {
        bool valid = false;
        double angle = 0, sin = 0, cos = 0;
    } heading, chord;
    bool gradeValid = false;
    double grade = 0, gradeCos = 0;
};

struct TrackLocation {
    int piece = -1;
    double offset = 0;  // m from the piece's start
    bool valid() const { return piece >= 0; }
    bool operator==(const TrackLocation&) const = default;
};

struct TrackPiece {
    std::string name;
    TrackPieceKind kind = TrackPieceKind::Straight;
    double length = 0;
    double startCurvature = 0, endCurvature = 0;
    double startGrade = 0, endGrade = 0;
    glm::dvec3 startPosition{0, 0, 0};
    double startHeading = 0;  // radians
    glm::dvec3 endPosition{0, 0, 0};
    double endHeading = 0;
    double routeStart = 0;  // distance from the start of the first piece along the pieces laid
    std::vector<int> next;  // pieces starting where this one ends
    std::vector<int> prev;  // pieces ending where this one starts
    bool guide = true;
    // Positions every `sampleStep` m for pieces without a closed form.
    std::vector<glm::dvec3> samples;
    double sampleStep = 0;
    bool uniform() const { return startCurvature == endCurvature && startGrade == endGrade; }
};

class Track {
  public:
    // Lays the pieces; a ContentError names the piece that is wrong (a bad length, pieces that do
    // not join, a junction with no enabled guide).
    Track(std::string name, const std::vector<TrackPieceDef>& pieces);

    const std::string& name() const { return name_; }
    int pieceCount() const { return static_cast<int>(pieces_.size()); }
    const TrackPiece& piece(int index) const { return pieces_.at(static_cast<size_t>(index)); }
    const std::vector<TrackPiece>& pieces() const { return pieces_; }
    int Find(std::string_view pieceName) const;  // -1 when there is none
    double totalLength() const { return totalLength_; }

    // With a memo, sines and cosines it saw last are taken from it (the same pose).
    TrackPose PoseAt(TrackLocation at, TrackPoseMemo* memo = nullptr) const;
    glm::dvec3 PositionAt(int piece, double offset) const;
    double GradeAt(TrackLocation at) const;

    // The piece a train enters past the end (or, backwards, the start) of `piece`, following the
    // enabled guide at a junction; -1 at a track end.
    int NextPiece(int piece) const;
    int PreviousPiece(int piece) const;
    // Moves `distance` along the rails (negative: backwards); stops at a track end.
    TrackLocation Advance(TrackLocation from, double distance, bool* reachedEnd = nullptr) const;
    // Distance from the start of the first piece, along the enabled branches.
    TrackLocation Locate(double distance) const;
    TrackLocation Nearest(const Vec3& point) const;

    // Poses from start to end of a piece, no further apart than `spacing` (and closer where the
    // rail bends), both ends included.
    std::vector<TrackPose> Sample(int piece, double spacing) const;

    bool guideEnabled(int piece) const { return pieces_.at(static_cast<size_t>(piece)).guide; }
    void SetGuide(int piece, bool enabled);
    // std::invalid_argument when the track has no such piece.
    void SetGuide(std::string_view pieceName, bool enabled);

  private:
    void Lay(const std::vector<TrackPieceDef>& defs);
    void CheckJunctions() const;
    int Choose(const std::vector<int>& candidates, int from, bool forward) const;
    void Evaluate(const TrackPiece& p, double s, glm::dvec3* position, double* heading,
                  double* grade, TrackPoseMemo* memo = nullptr) const;

    std::string name_;
    std::vector<TrackPiece> pieces_;
    double totalLength_ = 0;
};

const char* TrackPieceKindName(TrackPieceKind kind);

}  // namespace engine
