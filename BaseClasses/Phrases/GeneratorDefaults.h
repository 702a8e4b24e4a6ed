#pragma once
// The values a generator kind starts from when the musician takes it anew, kept for the session: a
// generated phrase added to a generator's "Possible Phrases:" makes its generators' values the defaults of
// their kinds, and a generator taken from the library afterwards starts from them. Files are read from the
// prototypes as before: what a stored composition plays never depends on this session's choices.
//
// Any thread may store or take; the store has its own lock, held only for the copy.

class GeneratorDescriptor;
class PhraseDefinition;

// The first point value of every parameter that holds a value (not the data slots of hidden parameters)
// becomes the default of the descriptor's kind (its name, ignoring ASCII case), parameter by key.
void StoreGeneratorDefaults(const GeneratorDescriptor& descriptor);
// The stored defaults of the descriptor's kind become the first point values of its parameters of the same
// keys; false, changing nothing, when its kind has none.
bool TakeGeneratorDefaults(GeneratorDescriptor& descriptor);
// Both generators of a definition: the phrase generator, and the rhythm generator when the definition has
// one (definition flag 0x40).
void StoreGeneratorDefaults(const PhraseDefinition& definition);
void TakeGeneratorDefaults(PhraseDefinition& definition);
// Forgets every stored default (tests; a new session starts without any).
void ClearGeneratorDefaults();
