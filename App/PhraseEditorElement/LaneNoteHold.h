#pragma once
// A press on a song-editor lane's notes holds their edit copies, from its selection to its drag's commit:
// a rebuild meanwhile leaves the copies as they are (LaneNotesHeld) and is asked for again, through the
// lane's context, as the press ends (DeferLaneRebuild).

bool LaneNotesHeld();
void DeferLaneRebuild();
