// Placeholder: the tag walk is being written.
#include "swf/SwfDocument.h"

void AnalyseMovie(SwfDocument&) {}
