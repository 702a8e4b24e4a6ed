#pragma once
// The notations in which chords are named (letters, universal or traditional roman numerals, harmonic
// functions) and the fixed texts the chord formatters build names from.

#include "CORVEX/UtilityKit/CxTypes.h"

// Only the low four bits select the notation; chord name texts also read kNotationWithOctave.
using ChordNotation = int32;
constexpr ChordNotation kNotationLetters = 0;
constexpr ChordNotation kNotationUniversal = 1;
constexpr ChordNotation kNotationTraditional = 2;
constexpr ChordNotation kNotationFunctions = 3;
// Letters for absolute chords, universal numerals for degree chords.
constexpr ChordNotation kNotationAsStored = 15;
constexpr ChordNotation kNotationMask = 0xF;
constexpr ChordNotation kNotationWithOctave = 0x400;

// What Chord::TriadKind reads from the first three notes.
using ChordTriadKind = int32;
constexpr ChordTriadKind kTriadOther = 0;
constexpr ChordTriadKind kTriadMajor = 1;
constexpr ChordTriadKind kTriadMinor = 2;
constexpr ChordTriadKind kTriadDiminished = 3;
constexpr ChordTriadKind kTriadAugmented = 4;

// The label the settings show for notations 0..3; null for the others.
const char* ChordNotationLabel(ChordNotation notation);
// "I".."XII" or "i".."xii" for a degree index, taken modulo 12.
const char* RomanNumeral(int32 degreeIndex, bool upperCase);
// The harmonic function of a degree index (modulo 12) in a major or a minor key.
const char* FunctionName(int32 degreeIndex, bool minorKey);
// "bb", "b", "#", "##" (or their Unicode forms) for alterations -2..2; "" otherwise.
const char* DegreeAccidental(int32 alteration, bool unicode);
