#pragma once
// The next name of a series, in place: the rightmost number of the name counts up ("Take 9" becomes
// "Take 10", "A19B" becomes "A20B"); a name without a digit gets "001" and then counts ("Phrase" becomes
// "Phrase002"). The buffer must have room for four more characters than the text holds.

void IncrementNameNumber(char* text);
