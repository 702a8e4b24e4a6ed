#pragma once
// Chords and progressions carried by value in messages, in their chunk forms, so that a request owns
// what it carries and nothing is left to free when a queued message is dropped.

#include "CORVEX/UtilityKit/CxTypes.h"

class Chord;
class ChordProgression;
class CxMessage;
class Scale;

void AddChord(CxMessage& message, const char* name, const Chord& chord);
// False (out unchanged) when the field is missing or does not hold a whole chord.
bool FindChord(const CxMessage& message, const char* name, Chord& out);
void AddProgression(CxMessage& message, const char* name, const ChordProgression& progression);
bool FindProgression(const CxMessage& message, const char* name, ChordProgression& out);
void AddScale(CxMessage& message, const char* name, const Scale& scale);
bool FindScale(const CxMessage& message, const char* name, Scale& out);
