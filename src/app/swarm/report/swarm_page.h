#pragma once
// The page of a swarm report: its markup, style and script, with the places
// where Chart.js, the report and the mode go.
namespace bc::app {

extern const char* const kSwarmPageHead;    // up to Chart.js
extern const char* const kSwarmPageBody;    // from Chart.js to the report's JSON
extern const char* const kSwarmPageScript;  // after the JSON: draws it, and polls when live
}  // namespace bc::app
