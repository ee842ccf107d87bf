#pragma once
// What one session did, as the host and the framework saw it: the records
// of a request and of an analysed frame, which the session hands to its
// sinks frame by frame (FrameSink.h) and then drops, and the session's
// record, which keeps only what stays small however long it runs. Plain
// values.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/framework/SimDetector.h"
#include "sim/host/SimRequestDriver.h"
#include "tools/kivnode-sim/Scenario.h"

namespace KivNodeSim {

using Clock = int64_t; // nanoseconds on the steady clock since the session started

struct ProcessCall {
    int32_t sequenceIn  = 0;
    int32_t sequenceOut = 0;
    uint32_t properties = 0; // property dependencies reported
    uint32_t sequential = 0;
    int32_t result      = 0;
    Clock start = 0, end = 0;
};

// How a published value under one of the host's usecase properties is named:
// this prefix and the property's name.
inline constexpr const char* kUsecaseTagPrefix = "usecase.";

// One tag of one set-metadata call the node made on a request's host thread.
struct PublishedValue {
    uint32_t hostId = 0;
    std::string name; // "section.tag", "usecase.Name", or the host id in hex when the host does not know it
    uint8_t type            = 0;
    uint64_t count          = 0;
    uint64_t requestId      = 0; // what the node put in the tag data
    uint64_t catalogueCount = 0; // what the host registered for the tag (0: unknown tag)
    std::vector<uint8_t> bytes;
    Clock at = 0;
};

enum class RequestPath { Framework, Copy, Bypass, Skipped, Refused, Unserved, NotSent };
const char* PathName(RequestPath path);

// A host call the node made while serving a request, or the framework's start
// or end of its transform: the bounds of the request's steps in the trace.
struct StepSpan {
    std::string name;
    Clock start = 0, end = 0;
};

struct RequestRecord {
    uint32_t instance = 0;
    uint32_t frame    = 0;
    bool secondCamera = false;          // the small image of the camera that is not the master
    uint32_t camera   = 0;              // the camera whose image the request carries
    std::optional<uint32_t> sensorMode; // the sensor mode index on the frame the node handed over
    bool sent                     = false;
    KivSim::SimRequestState state = KivSim::SimRequestState::Failed;
    uint32_t servedCount          = 0;
    std::vector<ProcessCall> calls;
    RequestPath path        = RequestPath::NotSent;
    uint32_t transforms     = 0;     // frames the bridge took for this request
    bool outputByFramework  = false; // the framework wrote the output frame
    bool outputMatchesInput = false;
    bool bypassSet          = false;
    bool monitored          = false; // TransformFrame was called from a thread other than the host's
    Clock start = 0, end = 0;
    Clock frameworkTime = 0; // spent in the framework's transform work for this request
    // Inside the node's process callback, every call together: elapsed, the
    // host thread's CPU time, and the time the thread ran back inside the
    // stand-in host and framework and the tool's recording, their waits for
    // other threads left out (the driver measures all three).
    Clock insideNode        = 0;
    Clock insideNodeCpu     = 0;
    Clock standInTime       = 0;
    uint64_t inputDigest    = 0;
    uint32_t hostReads      = 0; // metadata reads and vendor-tag lookups the node made while serving it
    uint64_t hostReadDigest = 0; // of what each asked (operation, tag, number) and whether it was found
    std::vector<PublishedValue> published;
    std::vector<StepSpan> steps;
    std::string hostThread;
    std::string transformThread; // the track of the thread that called TransformFrame
};

// What the stand-in framework did with one analysis frame.
struct AnalysisRecord {
    uint32_t frame = 0;
    std::optional<KivSim::SimDetection> detection; // in analysis-image pixels
    bool reportedAutoTrack = false;
    KivSim::SimDetection reportedBox;              // what was reported, after any injected fault
    std::optional<std::vector<int64_t>> touchSeen; // "tryUserTrackObj" as the framework read it
    bool slow = false;
    // Footage: every face and body reported for the frame (the tracked
    // object is reportedBox when reportedAutoTrack is set).
    std::vector<KivSim::SimDetection> reportedFaces;
    std::vector<KivSim::SimDetection> reportedBodies;
};

// What the checks and the summary need of the node's log, gathered as the
// lines come: a session at a phone's length logs far more than it may keep.
struct NodeLogSummary {
    std::string firstError; // the first ERROR line of either sink, line feed removed
    // Warnings by message, numbers left out ("#") so that one kind counts once.
    std::map<std::string, uint32_t> warningKinds;
    // Frames whose monitored transform timed out: the node flushed its pool
    // while serving them (SessionTap::WatchThisThread), seen at every log level.
    std::set<uint32_t> timeoutFrames;
    uint32_t timeouts = 0;
};

// Why a session could not start; it decides the exit code.
enum class SetupFault {
    None,
    Environment, // the node library is missing or is no node
    Scenario,    // the scenario asks for what the node cannot be given (a tag it does not have)
};

// One value a node wrote into the framework's database about the camera switch.
struct SwitchWrite {
    uint32_t frame = 0;
    uint32_t key   = 0;
    int32_t value  = 0;
};

struct SessionRecord {
    Scenario scenario;
    std::string nodePath;
    bool loaded = false;
    std::string setupError;   // non-empty: the session could not start
    std::string footage;      // what the footage was (empty: the synthetic scene)
    std::string footageError; // non-empty: a footage frame could not be read; the session ended there
    SetupFault setupFault = SetupFault::None;
    std::map<uint32_t, int32_t> createResults;
    std::map<uint32_t, int32_t> destroyResults;
    NodeLogSummary nodeLog;
    uint32_t nodeErrors    = 0; // the larger of the two sinks' counts
    uint32_t hostLogErrors = 0; // the node's ERROR lines in the host log
    Clock duration         = 0;
    bool aborted           = false; // a request never returned; the session stopped there
    std::string abortReason;
    bool interrupted      = false; // stopped on request (Ctrl-C) before the scenario's end
    uint32_t framesPlayed = 0;     // frames whose requests all returned
};

} // namespace KivNodeSim
