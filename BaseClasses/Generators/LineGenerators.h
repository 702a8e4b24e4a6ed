#pragma once
// "Line" and "Freehand": generators whose notes come from a curve drawn on the piano roll (points of tick
// and MIDI note in their first parameter), so their phrases are absolute-pitch generator phrases.

class GeneratorDescriptor;
class PhraseDefinition;

// Make the definition a one-bar (1024-tick) "Line" or "Freehand" generator phrase waiting for its first
// generation: no notes, flags 0x40B00 (Line) or 0x80B00 (Freehand), group "Generators" (Line) or none, and
// a new generator descriptor (replacing and deleting any earlier one) set up by the parameter definition.
void DefineLineGenerator(PhraseDefinition& definition);
void DefineFreehandGenerator(PhraseDefinition& definition);

// The parameter definitions: the descriptor of the definition (which must exist) is named after the
// generator and gets its parameters, the curve starting from note 48 at tick 0 up to note 60 at tick 512.
// Line: "line", "hsnap", "vsnap", "nlen", "xpose", "xamount"; Freehand: "free", "hsnap", "vsnap", "nlen".
void DefineLineParameters(PhraseDefinition& definition);
void DefineFreehandParameters(PhraseDefinition& definition);
