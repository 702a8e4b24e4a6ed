#pragma once
// The idea tool's bar over the timeline's idea column: how many bars to generate, their beats per bar,
// whether the result replaces the composition or becomes a new part, and how often the generated line
// repeats. The controls write the composition's generation settings at once.

class Song;
class UIView;

// The bar for the composition (owned by the caller); the controls keep the song's address.
UIView* BuildGenerateBar(Song* song);
