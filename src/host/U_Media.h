// Video recording: the frame step the frame loop calls for every presented
// picture while a recording runs (nullptr when none runs).
#pragma once

extern void (*VideoRecorderFrame)();
