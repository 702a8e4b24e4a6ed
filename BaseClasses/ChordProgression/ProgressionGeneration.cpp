// Drawing rules by lottery, and the random walk that makes a progression from a rule set.

#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/Core/PhraseRandom.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

int32 TicketsFor(float weight, float diversity) {
    float adjusted = weight - (weight - 0.5f) * 2.0f * diversity;
    adjusted = std::clamp(adjusted, 0.0f, 1.0f);
    return std::max(1, int32(adjusted * float(ChordProgressionRule::kMaxTickets)));
}

void PrepareWholeList(RuleList& list, float diversity) {
    int32 sum = 0;
    for (int32 i = 0; i < list.CountItems(); ++i) {
        cprule* rule = list.ItemAt(i);
        rule->baseTickets = rule->remaining = TicketsFor(rule->weight, diversity);
        rule->groupRemaining = 0;
        sum += rule->baseTickets;
    }
    if (list.CountItems() > 0)
        list.ItemAt(0)->groupRemaining = sum;
}

bool SameName(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// The members of the group after its head, in list order.
template <typename Visit>
void ForEachAfterHead(RuleList& list, const cprule* head, bool byFrom, Visit visit) {
    bool afterHead = false;
    for (int32 i = 0; i < list.CountItems(); ++i) {
        cprule* rule = list.ItemAt(i);
        if (rule == head) {
            afterHead = true;
            continue;
        }
        if (afterHead && (!byFrom || SameName(rule->from, head->from)))
            visit(rule);
    }
}

} // namespace

void PrepareWeightedChoice(ChordProgressionRule* set, float diversity) {
    if (set == nullptr)
        return;
    for (int32 i = 0; i < set->rules.CountItems(); ++i)
        set->rules.ItemAt(i)->baseTickets = -1;
    PrepareWholeList(set->start_rules, diversity);
    PrepareWholeList(set->end_rules, diversity);
    for (int32 i = 0; i < set->rules.CountItems(); ++i) {
        cprule* head = set->rules.ItemAt(i);
        if (head->baseTickets != -1)
            continue;
        int32 sum = 0;
        for (int32 j = i; j < set->rules.CountItems(); ++j) {
            cprule* rule = set->rules.ItemAt(j);
            if (!SameName(rule->from, head->from))
                continue;
            rule->baseTickets = rule->remaining = TicketsFor(rule->weight, diversity);
            rule->groupRemaining = 0;
            sum += rule->baseTickets;
        }
        head->groupRemaining = sum;
    }
}

cprule* ChordProgressionRule::GroupHead(const char* fromName) const {
    if (fromName == nullptr)
        return start_rules.ItemAt(0);
    std::string name = fromName;
    // Each simplification shortens the name, so this ends.
    for (;;) {
        for (int32 i = 0; i < rules.CountItems(); ++i) {
            if (rules.ItemAt(i)->from == name)
                return rules.ItemAt(i);
        }
        const std::string simpler = SimplifiedChordName(name.c_str());
        if (simpler == name)
            return nullptr;
        name = simpler;
    }
}

int32 ChordProgressionRule::TicketFromRandom(uint32 random, int32 total) {
    const float u = float(random & 0x7FFF) / 32767.0f;
    if (u > 0.99f)
        return total - 1;
    return int32(u * float(total));
}

cprule* ChordProgressionRule::DrawRule(const char* fromName, bool consume) {
    cprule* head = GroupHead(fromName);
    if (head == nullptr)
        return nullptr;
    RuleList& list = fromName == nullptr ? start_rules : rules;
    const bool byFrom = fromName != nullptr;
    if (head->groupRemaining <= 0) {
        int32 sum = head->remaining = head->baseTickets;
        ForEachAfterHead(list, head, byFrom, [&sum](cprule* rule) {
            rule->remaining = rule->baseTickets;
            sum += rule->baseTickets;
        });
        head->groupRemaining = sum;
    }
    const int32 ticket = TicketFromRandom(RandomNext(), head->groupRemaining);
    int32 sum = head->remaining;
    cprule* drawn = nullptr;
    if (ticket < sum) {
        drawn = head;
    } else {
        ForEachAfterHead(list, head, byFrom, [&](cprule* rule) {
            if (drawn != nullptr)
                return;
            sum += rule->remaining;
            if (ticket < sum)
                drawn = rule;
        });
        if (drawn == nullptr)
            drawn = head;
    }
    // A drawn rule without tickets left (a draw beyond the sum falls to the head) gives none up.
    if (consume && drawn->remaining > 0) {
        drawn->remaining -= 1;
        head->groupRemaining = std::max(0, head->groupRemaining - 1);
    }
    return drawn;
}

void ChordProgressionRule::ExcludeRule(cprule* rule) {
    RuleList* list = ListOf(rule);
    if (list == nullptr)
        return;
    // The head of a rules-list group is the first rule with exactly this `from`; the start and end lists
    // are one group each.
    cprule* head = list->ItemAt(0);
    for (int32 i = 0; list == &rules && i < rules.CountItems(); ++i) {
        if (SameName(rules.ItemAt(i)->from, rule->from)) {
            head = rules.ItemAt(i);
            break;
        }
    }
    if (head != nullptr)
        head->groupRemaining = std::max(0, head->groupRemaining - std::max(0, rule->remaining));
    rule->remaining = 0;
}

namespace {

// One run of GenerateProgression.
class ProgressionWalk {
public:
    // Failed closing tests and dead ends after which the walk takes what it has: a set whose closing test
    // cannot be met from where the walk stands would otherwise backtrack for ever.
    static constexpr int32 kMaxAttempts = 2000;

    ProgressionWalk(ChordProgressionRule& set, ChordProgression& target, bool consume, const char* next)
        : mSet(set), mTarget(target), mConsume(consume), mNext(next) {}

    cprule* current = nullptr;

    void AcceptOpening(cprule* rule) {
        AppendChord(rule);
        current = rule;
    }

    bool OutOfAttempts() const { return mAttempts >= kMaxAttempts; }

    // One step of the walk: a chord added, or a dead end or a failed close taken back.
    void Step(int32 count, float avoidReturn) {
        const char* from = current != nullptr ? current->to : nullptr;
        const bool last = mTarget.CountChords() == count - 1;
        cprule* candidate = mSet.DrawRule(from, mConsume);
        if (candidate == nullptr) {
            // No rule leaves the current chord: it stays, and the walk goes on from the chord before it.
            ++mAttempts;
            if (current != nullptr)
                mSet.ExcludeRule(current);
            current = mHistory.size() >= 2 ? mHistory[mHistory.size() - 2] : nullptr;
            if (!mHistory.empty())
                mHistory.pop_back();
            return;
        }
        if (avoidReturn > 0.0f && !mHistory.empty() && SameName(mHistory.back()->from, candidate->to))
            candidate = RedrawAvoiding(from, candidate);
        if (!last || Closes(candidate)) {
            Accept(candidate);
            return;
        }
        if (cprule* closing = DrawClosing(from, candidate); closing != nullptr) {
            Accept(closing);
            return;
        }
        Backtrack(candidate);
    }

private:
    void AppendChord(const cprule* rule) {
        Chord chord;
        chord.Parse(rule->to);
        mTarget.AddChord(chord);
    }

    void Accept(cprule* rule) {
        AppendChord(rule);
        mHistory.push_back(rule);
        current = rule;
    }

    void RemoveLastChord() {
        if (mTarget.CountChords() > 0)
            mTarget.RemoveChordAt(mTarget.CountChords() - 1);
    }

    bool Closes(const cprule* rule) const {
        if (mNext != nullptr)
            return mSet.FindRuleTo(rule->to, mNext, nullptr, true);
        return mSet.FindEndRule(rule->to, nullptr);
    }

    bool GroupHasTickets(const char* fromName) const {
        const cprule* head = mSet.GroupHead(fromName);
        return head != nullptr && head->groupRemaining > 0;
    }

    // Another draw from the same chord with the candidate left out, after which the candidate gets its
    // tickets back; the same rule again when it was the group's only one (the draw refills it).
    cprule* RedrawAvoiding(const char* from, cprule* candidate) {
        const int32 kept = candidate->remaining;
        mSet.ExcludeRule(candidate);
        cprule* redrawn = mSet.DrawRule(from, mConsume);
        if (cprule* head = GroupHeadOf(candidate); head != nullptr)
            head->groupRemaining += kept;
        candidate->remaining = kept;
        return redrawn != nullptr ? redrawn : candidate;
    }

    cprule* GroupHeadOf(const cprule* rule) {
        RuleList* list = mSet.ListOf(rule);
        if (list == nullptr)
            return nullptr;
        if (list != &mSet.rules)
            return list->ItemAt(0);
        for (int32 i = 0; i < mSet.rules.CountItems(); ++i) {
            if (SameName(mSet.rules.ItemAt(i)->from, rule->from))
                return mSet.rules.ItemAt(i);
        }
        return nullptr;
    }

    // The failed candidate excluded, later draws from the chord until one closes; null when the group
    // runs out of tickets. lastDrawn follows the draws.
    cprule* DrawClosing(const char* from, cprule*& lastDrawn) {
        mSet.ExcludeRule(lastDrawn);
        ++mAttempts;
        while (GroupHasTickets(from) && !OutOfAttempts()) {
            cprule* retry = mSet.DrawRule(from, mConsume);
            if (retry == nullptr)
                return nullptr;
            lastDrawn = retry;
            if (Closes(retry))
                return retry;
            mSet.ExcludeRule(retry);
            ++mAttempts;
        }
        return nullptr;
    }

    // No closing chord can follow the last accepted one: replace that one by a chord that closes, or
    // go back one more chord.
    void Backtrack(cprule* lastDrawn) {
        if (mHistory.empty() || OutOfAttempts()) {
            Accept(lastDrawn);
            return;
        }
        cprule* replaced = mHistory.back();
        mHistory.pop_back();
        RemoveLastChord();
        mSet.ExcludeRule(replaced);
        cprule* drawn = replaced;
        bool lastDrawWasNull = false;
        while (GroupHasTickets(replaced->from) && !OutOfAttempts()) {
            cprule* retry = mSet.DrawRule(replaced->from, mConsume);
            if (retry == nullptr) {
                lastDrawWasNull = true;
                break;
            }
            drawn = retry;
            if (Closes(retry)) {
                Accept(retry);
                return;
            }
            mSet.ExcludeRule(retry);
            ++mAttempts;
        }
        if (!mHistory.empty()) {
            cprule* before = mHistory.back();
            mHistory.pop_back();
            RemoveLastChord();
            mSet.ExcludeRule(before);
            current = !mHistory.empty() ? mHistory.back() : nullptr;
        } else {
            current = lastDrawWasNull ? nullptr : drawn;
        }
    }

    ChordProgressionRule& mSet;
    ChordProgression& mTarget;
    bool mConsume;
    const char* mNext;
    // The rules accepted after the opening chord, in order.
    std::vector<cprule*> mHistory;
    int32 mAttempts = 0;
};

} // namespace

int32 GenerateProgression(ChordProgressionRule* set, ChordProgression& target, int32 count, bool consume,
                          float avoidReturn, float diversity, const char* previousChord,
                          const char* nextChord) {
    target.Clear();
    if (set == nullptr)
        return kGenerateNoStart;
    int32 status = 0;
    PrepareWeightedChoice(set, diversity);
    cprule* opening = nullptr;
    if (previousChord != nullptr) {
        opening = set->DrawRule(previousChord, consume);
        if (opening == nullptr) {
            status = kGenerateNoPrevious;
            opening = set->DrawRule(nullptr, consume);
        }
    } else {
        opening = set->DrawRule(nullptr, consume);
    }
    if (opening == nullptr)
        return kGenerateNoStart;
    if (nextChord != nullptr && !set->HasRulesTo(nextChord)) {
        if (status == 0)
            status = kGenerateNoNext;
        nextChord = nullptr;
    }
    ProgressionWalk walk(*set, target, consume, nextChord);
    walk.AcceptOpening(opening);
    // Every step adds a chord or spends an attempt, and the attempts are bounded; the step bound covers
    // the chords added after the attempts ran out.
    const int64 maxSteps = int64(ProgressionWalk::kMaxAttempts) * 4 + int64(std::max(count, 0)) * 4;
    for (int64 step = 0; target.CountChords() < count && step < maxSteps; ++step)
        walk.Step(count, avoidReturn);
    target.SetName(CxString("Generated from '%s'", set->GetName()).Text());
    return status;
}
