/*
 * Turns a list of piece descriptions into a graph of rail, answers where the rail lies at a
 * distance along a piece, and walks distances through the graph. Construction settles lengths,
 * curvatures and grades, lays the pieces from their predecessors' ends, then checks joins and
 * junctions. After that the geometry stays fixed and just the guide flags change, steering later
 * walks at junctions. Pose queries clamp their offset into the piece, then use a closed form where
 * curvature and grade are constant, or stored samples plus a short integration where they are not.
 */
#include "platform/physics/track.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/log.h"
#include "platform/math.h"
#include "platform/registry.h"

namespace engine {

namespace {

// Pieces closer than this (m, degrees) count as joined: authored numbers are rounded.
constexpr double kJoinGap = 0.05;
constexpr double kJoinAngle = 0.5;
// Pieces without a closed form keep a position every metre or closer.
constexpr double kSampleStep = 1.0;

// sin(x)/x, with the start of its series near zero, where the division would be 0/0. At the
// switch, x = 1e-4, the dropped term x^4/120 is about 1e-18, below what a double near 1 can hold.
double Sinc(double x) {
    return std::fabs(x) < 1e-4 ? 1.0 - x * x / 6.0 : std::sin(x) / x;
}

// Brings an angle into [-pi, pi], so that 350 degrees and -10 degrees compare as equal headings.
// fmod leaves a value between -2 pi and 2 pi, which is why one correction by a full turn is
// enough.
double WrapRadians(double a) {
    const double twoPi = 2.0 * M_PI;
    a = std::fmod(a, twoPi);
    if (a > M_PI) a -= twoPi;
    if (a < -M_PI) a += twoPi;
    return a;
}

// Lay stores this as the piece's name, so Find accepts "#2" for an unnamed third piece. 'after'
// and 'joins' are matched against the authored names instead and do not know the generated one.
std::string Display(const TrackPieceDef& def, size_t index) {
    return def.name.empty() ? "#" + std::to_string(index) : def.name;
}

std::string Describe(const glm::dvec3& p) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f)", p.x, p.y, p.z);
    return text;
}

// Unit vector along the rail: c is the run and grade * c the rise per metre of rail. A grade of
// 0.75 gives c = 0.8 and a rise of 0.6.
glm::dvec3 Direction(double heading, double grade) {
    const double c = 1.0 / std::sqrt(1.0 + grade * grade);
    return {c * std::sin(heading), grade * c, c * std::cos(heading)};
}

// Curvature runs linearly from start to end, and this is its integral over s. From 0 to 0.01 over
// 100 m the heading has turned 0.125 rad at 50 m and 0.5 rad at the end. The length must not be
// zero.
double HeadingAt(const TrackPiece& p, double s) {
    return p.startHeading + p.startCurvature * s +
           (p.endCurvature - p.startCurvature) * s * s / (2.0 * p.length);
}

double GradeAtOffset(const TrackPiece& p, double s) {
    return p.startGrade + (p.endGrade - p.startGrade) * (s / p.length);
}

glm::dvec3 DirectionAt(const TrackPiece& p, double s) {
    return Direction(HeadingAt(p, s), GradeAtOffset(p, s));
}

// Gauss-Legendre with three points: exact for polynomials of degree five, far below a millimetre
// of error over a metre of clothoid.
glm::dvec3 Integrate(const TrackPiece& p, double a, double b) {
    // The rule's nodes, 0 and +-sqrt(3/5), are defined on [-1, 1]; half width h and midpoint m
    // carry them over to [a, b]. When a equals b, h is zero and so is the result, as for a place
    // exactly on a stored sample.
    const double h = 0.5 * (b - a), m = 0.5 * (a + b);
    const double x = h * std::sqrt(3.0 / 5.0);
    return h * ((5.0 / 9.0) * DirectionAt(p, m - x) + (8.0 / 9.0) * DirectionAt(p, m) +
                (5.0 / 9.0) * DirectionAt(p, m + x));
}

// A memo slot holds a single angle, so it saves work when successive calls ask for the same one;
// another angle overwrites it.
void SinCos(double a, TrackPoseMemo::Angle* memo, double* sn, double* cs) {
    if (!memo) {
        *sn = std::sin(a);
        *cs = std::cos(a);
        return;
    }
    // The valid flag has to be tested too: a fresh slot holds angle 0 with cosine 0, which would
    // be taken as the answer for heading 0.
    if (!memo->valid || !SameBits(memo->angle, a)) {
        memo->angle = a;
        memo->sin = std::sin(a);
        memo->cos = std::cos(a);
        memo->valid = true;
    }
    *sn = memo->sin;
    *cs = memo->cos;
}

// 1 / sqrt(1 + grade^2): the share of the rail's length that is run.
double GradeCos(double grade, TrackPoseMemo* memo) {
    if (!memo) return 1.0 / std::sqrt(1.0 + grade * grade);
    // As with the angles, a fresh memo would match grade 0 and hand back a cosine of 0, flattening
    // the tangent of level track to nothing.
    if (!memo->gradeValid || !SameBits(memo->grade, grade)) {
        memo->grade = grade;
        memo->gradeCos = 1.0 / std::sqrt(1.0 + grade * grade);
        memo->gradeValid = true;
    }
    return memo->gradeCos;
}

// Displacement from the piece's start for constant curvature and grade. The chord of an arc points
// along the mean of its end headings and is s * Sinc(half turn) long: a quarter circle of radius
// 100 has s = 157.08, half = pi/4 and a chord of 141.42. On a straight, half is 0 and Sinc gives
// 1, so the same formula serves without dividing by the curvature.
glm::dvec3 UniformOffset(const TrackPiece& p, double s, TrackPoseMemo* memo) {
    const double c = GradeCos(p.startGrade, memo);
    const double half = 0.5 * p.startCurvature * s;
    const double chord = s * Sinc(half);
    const double mid = p.startHeading + half;
    double sn, cs;
    SinCos(mid, memo ? &memo->chord : nullptr, &sn, &cs);
    return {c * chord * sn, p.startGrade * c * s, c * chord * cs};
}

}  // namespace

const char* TrackPieceKindName(TrackPieceKind kind) {
    switch (kind) {
        case TrackPieceKind::Straight:
            return "straight";
        case TrackPieceKind::Arc:
            return "arc";
        case TrackPieceKind::Grade:
            return "grade";
        case TrackPieceKind::Transition:
            return "transition";
    }
    // Reached for a value outside the enum; the four enumerators return above.
    return "piece";
}

// Lay fills the next and prev lists that CheckJunctions reads, so the order matters. Either may
// throw, and then no Track exists.
Track::Track(std::string name, const std::vector<TrackPieceDef>& pieces) : name_(std::move(name)) {
    if (pieces.empty()) throw ContentError("track '" + name_ + "' has no pieces");
    Lay(pieces);
    CheckJunctions();
}

int Track::Find(std::string_view pieceName) const {
    for (size_t i = 0; i < pieces_.size(); ++i)
        if (pieces_[i].name == pieceName) return static_cast<int>(i);
    return -1;
}

// Works in passes because each needs the one before: links, then the pieces' own numbers, then
// values borrowed from neighbours, then positions in list order, and last the joins, whose targets
// may be listed later. It adds to totalLength_ without resetting it, so it is meant to run once
// per track.
void Track::Lay(const std::vector<TrackPieceDef>& defs) {
    const size_t n = defs.size();
    // Throws, so the code after a failed check may rely on the check having passed, for example
    // when it uses an index that was tested for -1.
    auto fail = [&](size_t i, const std::string& what) {
        throw ContentError("track '" + name_ + "', piece '" + Display(defs[i], i) + "': " + what);
    };
    // Gives the first definition with that authored name, which the test for duplicates below
    // relies on.
    auto indexOf = [&](const std::string& wanted) -> int {
        for (size_t j = 0; j < n; ++j)
            if (defs[j].name == wanted) return static_cast<int>(j);
        return -1;
    };

    // Which piece each one continues.
    std::vector<int> pred(n, -1), joins(n, -1);
    for (size_t i = 0; i < n; ++i) {
        const TrackPieceDef& d = defs[i];
        // The second of two equal names finds the first one's index instead of its own and is the
        // one reported. Unnamed pieces are exempt.
        if (!d.name.empty() && indexOf(d.name) != static_cast<int>(i))
            fail(i, "another piece has the same name");
        if (!d.after.empty()) {
            const int p = indexOf(d.after);
            if (p < 0)
                fail(i, "'after' names '" + d.after + "', which is not a piece of the track");
            // The laying pass reads the predecessor's finished end, so a predecessor must come
            // earlier in the list; naming itself is refused as well.
            if (p >= static_cast<int>(i))
                fail(i, "'after' names '" + d.after + "', which is not laid before it");
            pred[i] = p;
        } else if (!d.start && i > 0) {
            // The end of a piece that joins another is already spoken for, so the piece listed
            // after it has to say where it begins.
            if (!defs[i - 1].joins.empty())
                fail(i, "it follows '" + Display(defs[i - 1], i - 1) + "', which already joins '" +
                            defs[i - 1].joins + "'; give it 'after' or 'start'");
            pred[i] = static_cast<int>(i) - 1;
        }
        if (!d.joins.empty()) {
            // Unlike 'after', a join may point forwards, backwards or at the piece itself (a full
            // circle), since ends and starts are compared once everything is laid.
            joins[i] = indexOf(d.joins);
            if (joins[i] < 0)
                fail(i, "'joins' names '" + d.joins + "', which is not a piece of the track");
        }
    }

    // Lengths, curvatures and grades; transitions take what their neighbours leave them.
    struct Shape {
        double length = 0;
        // Empty means still open, to be filled from a neighbour; a stored 0 is a decided value and
        // stays.
        std::optional<double> k0, k1, g0, g1;
    };
    std::vector<Shape> shape(n);
    for (size_t i = 0; i < n; ++i) {
        const TrackPieceDef& d = defs[i];
        Shape& s = shape[i];
        // Has to come before the range checks: NaN makes comparisons such as radius <= 0 false and
        // would slip past them.
        for (double v : {d.length, d.radius, d.angle, d.grade.value_or(0), d.endGrade.value_or(0),
                         d.curvature.value_or(0), d.endCurvature.value_or(0)})
            if (!std::isfinite(v)) fail(i, "a number is not finite");
        if (std::fabs(d.grade.value_or(0)) >= 1 || std::fabs(d.endGrade.value_or(0)) >= 1)
            fail(i, "a grade must be between -1 and 1 (rise per metre of run)");
        switch (d.kind) {
            case TrackPieceKind::Straight:
                s.k0 = s.k1 = 0;
                s.g0 = s.g1 = d.grade.value_or(0);
                break;
            case TrackPieceKind::Arc: {
                if (d.radius <= 0) fail(i, "an arc needs a positive radius");
                if (d.angle == 0) fail(i, "an arc needs a non-zero angle");
                const double arcLength = d.radius * std::fabs(d.angle) * M_PI / 180.0;
                // A length of 0 counts as not given. Otherwise it has to agree within a
                // millimetre: for radius 200 and 90 degrees the arc is 314.159 m long, so 314.16
                // passes and 314.2 is refused.
                if (d.length != 0 && std::fabs(d.length - arcLength) > 1e-3)
                    fail(i, "its length does not match radius and angle (" +
                                std::to_string(arcLength) + " m)");
                s.length = arcLength;
                // The sign of the angle becomes the sign of the curvature: 90 degrees at radius
                // 200 gives 0.005, -90 degrees gives -0.005.
                s.k0 = s.k1 = (d.angle > 0 ? 1.0 : -1.0) / d.radius;
                s.g0 = s.g1 = d.grade.value_or(0);
                break;
            }
            case TrackPieceKind::Grade:
                s.k0 = s.k1 = 0;
                s.g0 = d.grade.value_or(0);
                // Without an end grade the piece keeps its start grade; g0 was set on the line
                // before, so it can be read here.
                s.g1 = d.endGrade.value_or(*s.g0);
                break;
            case TrackPieceKind::Transition:
                // The optionals are copied as they are, so whatever the level left unset stays
                // open for the neighbour pass.
                s.k0 = d.curvature;
                s.k1 = d.endCurvature;
                s.g0 = d.grade;
                s.g1 = d.endGrade;
                break;
        }
        if (d.kind != TrackPieceKind::Arc) {
            if (d.length <= 0) fail(i, "its length must be positive");
            s.length = d.length;
        }
    }
    // One successor per piece supplies end values. At a junction the continuation listed first
    // wins, and a join counts when nothing continues the piece.
    std::vector<int> succ(n, -1);
    for (size_t i = 0; i < n; ++i) {
        if (pred[i] >= 0 && succ[static_cast<size_t>(pred[i])] < 0)
            succ[static_cast<size_t>(pred[i])] = static_cast<int>(i);
    }
    for (size_t i = 0; i < n; ++i)
        if (succ[i] < 0) succ[i] = joins[i];
    // A value can need more than one round: a transition that joins a later piece sees that
    // piece's start curvature once the later piece has taken it from its own predecessor. The loop
    // ends because take fills empty slots and leaves filled ones alone.
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; i < n; ++i) {
            Shape& s = shape[i];
            auto take = [&](std::optional<double>& mine, const std::optional<double>& theirs) {
                if (!mine && theirs) {
                    mine = theirs;
                    changed = true;
                }
            };
            if (pred[i] >= 0) {
                take(s.k0, shape[static_cast<size_t>(pred[i])].k1);
                take(s.g0, shape[static_cast<size_t>(pred[i])].g1);
            }
            if (succ[i] >= 0) {
                take(s.k1, shape[static_cast<size_t>(succ[i])].k0);
                take(s.g1, shape[static_cast<size_t>(succ[i])].g0);
            }
        }
    }

    // Sized once before laying, so the references to a piece and its predecessor stay valid
    // throughout the loop.
    pieces_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const TrackPieceDef& d = defs[i];
        const Shape& s = shape[i];
        TrackPiece& p = pieces_[i];
        p.name = Display(d, i);
        p.kind = d.kind;
        p.length = s.length;
        // Curvature that no neighbour could supply becomes 0, and an open end grade keeps the
        // start grade.
        p.startCurvature = s.k0.value_or(0);
        p.endCurvature = s.k1.value_or(0);
        p.startGrade = s.g0.value_or(0);
        p.endGrade = s.g1.value_or(p.startGrade);
        p.guide = d.guide;
        // The predecessor has a smaller index, so its end is already worked out. Branches from the
        // same piece get the same routeStart.
        if (pred[i] >= 0) {
            const TrackPiece& before = pieces_[static_cast<size_t>(pred[i])];
            p.startPosition = before.endPosition;
            p.startHeading = before.endHeading;
            p.routeStart = before.routeStart + before.length;
            // A start given along with a predecessor is a check and does not move the piece: the
            // predecessor's end is used, and the authored place must lie within the join
            // tolerances of it.
            if (d.start) {
                const double gap = glm::length(d.start->position - before.endPosition);
                const double turn =
                    std::fabs(WrapRadians(d.start->heading * M_PI / 180.0 - before.endHeading));
                if (gap > kJoinGap || turn * 180.0 / M_PI > kJoinAngle)
                    fail(i, "it starts at " + Describe(d.start->position) + " but '" + before.name +
                                "' ends at " + Describe(before.endPosition) +
                                ": the pieces do not join");
            }
        } else if (d.start) {
            // Having neither a predecessor nor a start happens just for the first piece, which
            // then lies at the origin with heading 0.
            p.startPosition = d.start->position;
            p.startHeading = d.start->heading * M_PI / 180.0;
        }
        if (!p.uniform()) {
            // Rounding up keeps the step at a metre or less: 10.4 m gives 11 steps of about 0.945
            // m. The samples are offsets from the piece's start and include both ends.
            const int steps = std::max(1, static_cast<int>(std::ceil(p.length / kSampleStep)));
            p.sampleStep = p.length / steps;
            p.samples.resize(static_cast<size_t>(steps) + 1);
            p.samples[0] = glm::dvec3(0);
            for (int k = 0; k < steps; ++k)
                p.samples[static_cast<size_t>(k) + 1] =
                    p.samples[static_cast<size_t>(k)] +
                    Integrate(p, k * p.sampleStep, (k + 1) * p.sampleStep);
        }
        glm::dvec3 end;
        double heading, grade;
        // Needs the start values and samples set above. Taking the end from the same code as later
        // queries lets a successor begin exactly where queries put this piece's end.
        Evaluate(p, p.length, &end, &heading, &grade);
        p.endPosition = end;
        p.endHeading = heading;
        totalLength_ += p.length;
    }
    // Continuations enter the lists before joins, in list order. That order counts, because Choose
    // takes the first branch with an enabled guide.
    for (size_t i = 0; i < n; ++i) {
        if (pred[i] >= 0) {
            pieces_[static_cast<size_t>(pred[i])].next.push_back(static_cast<int>(i));
            pieces_[i].prev.push_back(pred[i]);
        }
    }
    // A join is measured but moves nothing; a gap within tolerance stays in the geometry, and
    // Advance steps across it.
    for (size_t i = 0; i < n; ++i) {
        if (joins[i] < 0) continue;
        const TrackPiece& p = pieces_[i];
        const TrackPiece& target = pieces_[static_cast<size_t>(joins[i])];
        const double gap = glm::length(p.endPosition - target.startPosition);
        const double turn = std::fabs(WrapRadians(p.endHeading - target.startHeading));
        if (gap > kJoinGap || turn * 180.0 / M_PI > kJoinAngle) {
            char detail[160];
            std::snprintf(detail, sizeof detail, " (%.2f m apart, headings %.1f and %.1f degrees)",
                          gap, p.endHeading * 180.0 / M_PI, target.startHeading * 180.0 / M_PI);
            fail(i, "it ends at " + Describe(p.endPosition) + " but '" + target.name +
                        "' starts at " + Describe(target.startPosition) +
                        ": the pieces do not join" + detail);
        }
        pieces_[i].next.push_back(joins[i]);
        pieces_[static_cast<size_t>(joins[i])].prev.push_back(static_cast<int>(i));
    }
}

void Track::CheckJunctions() const {
    auto check = [&](const TrackPiece& at, const std::vector<int>& branches, const char* where) {
        if (branches.size() < 2) return;
        std::string names;
        for (int b : branches) {
            // One enabled guide is enough. Several are accepted too, in which case Choose takes
            // the first.
            if (pieces_[static_cast<size_t>(b)].guide) return;
            names += (names.empty() ? "'" : ", '") + pieces_[static_cast<size_t>(b)].name + "'";
        }
        throw ContentError("track '" + name_ + "': the junction at the " + where + " of '" +
                           at.name + "' has no enabled guide (branches " + names + ")");
    };
    // Both ends are checked because trains may run backwards, where the prev list holds the
    // branches.
    for (const TrackPiece& p : pieces_) {
        check(p, p.next, "end");
        check(p, p.prev, "start");
    }
}

void Track::Evaluate(const TrackPiece& p, double s, glm::dvec3* position, double* heading,
                     double* grade, TrackPoseMemo* memo) const {
    s = std::clamp(s, 0.0, p.length);
    if (p.uniform()) {
        *position = p.startPosition + UniformOffset(p, s, memo);
    } else {
        const int last = static_cast<int>(p.samples.size()) - 2;
        // At s equal to the length the division gives one interval too many; the clamp falls back
        // to the last one, which is then integrated in full.
        const int k = std::clamp(static_cast<int>(s / p.sampleStep), 0, last);
        const double from = k * p.sampleStep;
        *position = p.startPosition + p.samples[static_cast<size_t>(k)] + Integrate(p, from, s);
    }
    *heading = HeadingAt(p, s);
    *grade = GradeAtOffset(p, s);
}

// A piece index out of range, -1 included, makes at() throw std::out_of_range; an offset out of
// range is clamped to the nearer end.
glm::dvec3 Track::PositionAt(int piece, double offset) const {
    glm::dvec3 position;
    double heading, grade;
    Evaluate(pieces_.at(static_cast<size_t>(piece)), offset, &position, &heading, &grade);
    return position;
}

double Track::GradeAt(TrackLocation at) const {
    const TrackPiece& p = pieces_.at(static_cast<size_t>(at.piece));
    return GradeAtOffset(p, std::clamp(at.offset, 0.0, p.length));
}

TrackPose Track::PoseAt(TrackLocation at, TrackPoseMemo* m) const {
    const TrackPiece& p = pieces_.at(static_cast<size_t>(at.piece));
    const double s = std::clamp(at.offset, 0.0, p.length);
    glm::dvec3 position;
    double heading, grade;
    Evaluate(p, s, &position, &heading, &grade, m);
    const double c = GradeCos(grade, m), sn = grade * c;
    double sinH, cosH;
    // Heading and chord angle have separate slots because they differ on a curve; sharing one,
    // they would overwrite each other on each call.
    SinCos(heading, m ? &m->heading : nullptr, &sinH, &cosH);
    const glm::dvec3 tangent{c * sinH, sn, c * cosH};
    // The tangent tilted up by 90 degrees in its own vertical plane. With heading and grade 0, up
    // is +Y, the tangent +Z and their cross product +X; right stays horizontal on a slope, as the
    // rail has no cant.
    const glm::dvec3 up{-sn * sinH, c, -sn * cosH};
    TrackPose pose;
    pose.position = Vec3(position);
    pose.tangent = Vec3(tangent);
    pose.up = Vec3(up);
    pose.right = Vec3(glm::cross(up, tangent));
    pose.heading = heading;
    pose.grade = grade;
    pose.curvature = p.startCurvature + (p.endCurvature - p.startCurvature) * (s / p.length);
    return pose;
}

int Track::Choose(const std::vector<int>& candidates, int from, bool forward) const {
    if (candidates.empty()) return -1;
    // A lone branch is followed whatever its guide says; guides count from two branches on.
    if (candidates.size() == 1) return candidates[0];
    for (int c : candidates)
        if (pieces_[static_cast<size_t>(c)].guide) return c;
    // Guides switched off while the level runs: keep the train on the rails, and say so.
    Log().warn("track '{}': the junction at the {} of '{}' has no enabled guide; taking '{}'",
               name_, forward ? "end" : "start", pieces_[static_cast<size_t>(from)].name,
               pieces_[static_cast<size_t>(candidates[0])].name);
    return candidates[0];
}

int Track::NextPiece(int piece) const {
    return Choose(pieces_.at(static_cast<size_t>(piece)).next, piece, true);
}

int Track::PreviousPiece(int piece) const {
    return Choose(pieces_.at(static_cast<size_t>(piece)).prev, piece, false);
}

// Keeps s measured from the start of the current piece while it moves from piece to piece. An
// invalid place or a distance that is not finite comes back unchanged, with reachedEnd false;
// otherwise the index must belong to this track.
TrackLocation Track::Advance(TrackLocation at, double distance, bool* reachedEnd) const {
    if (reachedEnd) *reachedEnd = false;
    if (!at.valid() || !std::isfinite(distance)) return at;
    double s = at.offset + distance;
    // Bounds the walk at 1048576 piece changes, so a huge distance round a closed loop still ends.
    for (int guard = 0; guard < 1 << 20; ++guard) {
        const TrackPiece& p = pieces_[static_cast<size_t>(at.piece)];
        // With pieces of 100 m and 50 m, 30 m on from offset 90 gives s = 120, hence offset 20 on
        // the second. Exactly 100 stays on the first piece and does not count as reaching the end.
        if (s > p.length) {
            const int next = NextPiece(at.piece);
            if (next < 0) {
                if (reachedEnd) *reachedEnd = true;
                return {at.piece, p.length};
            }
            s -= p.length;
            at.piece = next;
        } else if (s < 0) {
            // Backwards the length of the piece entered is added: 20 m back from offset 5 gives s
            // = -15, which is offset 85 on a piece of 100 m.
            const int prev = PreviousPiece(at.piece);
            if (prev < 0) {
                if (reachedEnd) *reachedEnd = true;
                return {at.piece, 0};
            }
            at.piece = prev;
            s += pieces_[static_cast<size_t>(prev)].length;
        } else {
            break;
        }
    }
    at.offset = s;
    return at;
}

// Follows the guides as they stand now, so the same distance can give another place after a guide
// is switched.
TrackLocation Track::Locate(double distance) const {
    return Advance({0, 0}, distance);
}

namespace {

// Samples every 2 m of a piece; the count stays within int however long a piece is.
int NearestSamples(double length) {
    return static_cast<int>(std::clamp(std::ceil(length / 2.0), 2.0, 1e6));
}

}  // namespace

TrackLocation Track::Nearest(const Vec3& point) const {
    const glm::dvec3 target(point);
    TrackLocation best{0, 0};
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < pieceCount(); ++i) {
        const TrackPiece& p = pieces_[static_cast<size_t>(i)];
        const int steps = NearestSamples(p.length);
        const double h = p.length / steps;
        for (int k = 0; k <= steps; ++k) {
            const double d = glm::length(PositionAt(i, k * h) - target);
            // Strictly less, so where two pieces touch at the nearest point the earlier one is
            // kept.
            if (d < bestDistance) {
                bestDistance = d;
                best = {i, k * h};
            }
        }
    }
    // Golden-section search around the best sample.
    const TrackPiece& p = pieces_[static_cast<size_t>(best.piece)];
    const double h = p.length / NearestSamples(p.length);
    // The search covers one sample step to either side and stops at the ends of the piece. It
    // counts on the distance having a single dip in that window.
    double a = std::max(0.0, best.offset - h), b = std::min(p.length, best.offset + h);
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    // Each round keeps about 0.618 of the window, so 60 rounds shrink 4 m to around 1e-12 m.
    for (int k = 0; k < 60; ++k) {
        const double c = b - ratio * (b - a), d = a + ratio * (b - a);
        if (glm::length(PositionAt(best.piece, c) - target) <
            glm::length(PositionAt(best.piece, d) - target))
            b = d;
        else
            a = c;
    }
    best.offset = 0.5 * (a + b);
    return best;
}

std::vector<TrackPose> Track::Sample(int piece, double spacing) const {
    const TrackPiece& p = pieces_.at(static_cast<size_t>(piece));
    // A spacing of zero, below zero or NaN asks for a single step over the whole piece, before
    // bends add more.
    spacing = spacing > 0 ? spacing : p.length;
    int steps = std::max(1, static_cast<int>(std::ceil(p.length / spacing)));
    // Curves get a point at least every two degrees of turn.
    const double turn =
        std::max(std::fabs(p.startCurvature), std::fabs(p.endCurvature)) * p.length * 180.0 / M_PI;
    // The turn is taken from the sharper end, so a transition gets more points than it needs: 0 to
    // 0.01 over 100 m turns 28.6 degrees but counts as 57.3, which gives 29 steps.
    steps = std::max(steps, static_cast<int>(std::ceil(turn / 2.0)));
    std::vector<TrackPose> out;
    out.reserve(static_cast<size_t>(steps) + 1);
    for (int k = 0; k <= steps; ++k) out.push_back(PoseAt({piece, p.length * k / steps}));
    return out;
}

// The junctions are not checked again, so a track may be left with no enabled guide at one; Choose
// then takes the first branch and logs a warning.
void Track::SetGuide(int piece, bool enabled) {
    pieces_.at(static_cast<size_t>(piece)).guide = enabled;
}

void Track::SetGuide(std::string_view pieceName, bool enabled) {
    const int i = Find(pieceName);
    if (i < 0)
        throw std::invalid_argument("track '" + name_ + "' has no piece '" +
                                    std::string(pieceName) + "'");
    SetGuide(i, enabled);
}

}  // namespace engine
