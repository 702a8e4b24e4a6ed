// Drawing rules by lottery, and the random walk that makes a progression from a rule set.

#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/Core/PhraseRandom.h"

#include <algorithm>
#include <cstring>
#include <map>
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
    // Failed closing tests, dead ends and redraws after which the walk takes what it has: a set whose
    // closing test cannot be met from where the walk stands would otherwise backtrack for ever.
    static constexpr int32 kMaxAttempts = 2000;

    ProgressionWalk(ChordProgressionRule& set, ChordProgression& target, bool consume, const char* next)
        : mSet(set), mTarget(target), mConsume(consume), mNext(next) {}

    cprule* current = nullptr;

    void Accept(cprule* rule) {
        Chord chord;
        chord.Parse(rule->to);
        mTarget.AddChord(chord);
        if (mTarget.CountChords() == 1) {
            mOpening = rule;
        } else {
            mHistory.push_back(rule);
        }
        current = rule;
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

    bool OutOfAttempts() const { return mAttempts >= kMaxAttempts; }

    // A chord leads nowhere when no rule leaves it, or every rule that leaves it reaches such a chord.
    // Chords on a cycle of rules lead somewhere.
    bool LeadsNowhere(const char* chordName) {
        const std::string key = chordName;
        if (auto known = mLeadsNowhere.find(key); known != mLeadsNowhere.end())
            return known->second;
        const cprule* head = mSet.GroupHead(chordName);
        if (head == nullptr)
            return mLeadsNowhere[key] = true;
        mLeadsNowhere[key] = false;
        bool nowhere = true;
        for (int32 i = 0; i < mSet.rules.CountItems() && nowhere; ++i) {
            const cprule* rule = mSet.rules.ItemAt(i);
            if (SameName(rule->from, head->from) && !LeadsNowhere(rule->to))
                nowhere = false;
        }
        return mLeadsNowhere[key] = nowhere;
    }

    // A rule of the group that does not lead nowhere, drawn a bounded number of times, else the first one
    // in list order; null when the group has none.
    cprule* DrawLeadingSomewhere(const char* from, cprule* candidate) {
        static constexpr int32 kRedraws = 32;
        for (int32 attempt = 0; attempt < kRedraws && candidate != nullptr && LeadsNowhere(candidate->to);
             ++attempt)
            candidate = mSet.DrawRule(from, mConsume);
        if (candidate != nullptr && !LeadsNowhere(candidate->to))
            return candidate;
        const cprule* head = mSet.GroupHead(from);
        for (int32 i = 0; head != nullptr && i < mSet.rules.CountItems(); ++i) {
            cprule* rule = mSet.rules.ItemAt(i);
            if (SameName(rule->from, head->from) && !LeadsNowhere(rule->to))
                return rule;
        }
        return nullptr;
    }

    // The rule whose `to` is the last chord of the target, after the target's end was taken back.
    void StepBack() {
        if (!mHistory.empty()) {
            mHistory.pop_back();
            mTarget.RemoveChordAt(mTarget.CountChords() - 1);
        } else if (mTarget.CountChords() > 0) {
            mTarget.RemoveChordAt(mTarget.CountChords() - 1);
            mOpening = nullptr;
        }
        current = !mHistory.empty() ? mHistory.back() : mOpening;
    }

    // One step of the walk: a chord added, or a dead end or a failed close taken back.
    void Step(int32 count, float avoidReturn) {
        const char* from = current != nullptr ? current->to : nullptr;
        const bool last = mTarget.CountChords() == count - 1;
        cprule* candidate = mSet.DrawRule(from, mConsume);
        // Before the last chord, a chord from which no walk goes on would only be taken back again.
        if (candidate != nullptr && !last && from != nullptr)
            candidate = DrawLeadingSomewhere(from, candidate);
        if (candidate == nullptr) {
            // A chord no rule leaves cannot be continued: it is taken back, so every step stays a rule.
            ++mAttempts;
            if (current != nullptr)
                mSet.ExcludeRule(current);
            StepBack();
            return;
        }
        if (avoidReturn > 0.0f && !mHistory.empty() && SameName(mHistory.back()->from, candidate->to)) {
            const int32 kept = candidate->remaining;
            mSet.ExcludeRule(candidate);
            cprule* redrawn = mSet.DrawRule(from, mConsume);
            if (cprule* head = mSet.GroupHead(candidate->from);
                head != nullptr && mSet.ListOf(candidate) != nullptr)
                head->groupRemaining += kept;
            candidate->remaining = kept;
            if (redrawn != nullptr)
                candidate = redrawn;
        }
        if (!last || Closes(candidate)) {
            Accept(candidate);
            return;
        }
        mSet.ExcludeRule(candidate);
        ++mAttempts;
        while (GroupHasTickets(from) && !OutOfAttempts()) {
            cprule* retry = mSet.DrawRule(from, mConsume);
            if (retry == nullptr)
                break;
            candidate = retry;
            if (Closes(retry)) {
                Accept(retry);
                return;
            }
            mSet.ExcludeRule(retry);
            ++mAttempts;
        }
        Backtrack(candidate);
    }

private:
    void Backtrack(cprule* lastDrawn) {
        if (mHistory.empty() || OutOfAttempts()) {
            Accept(lastDrawn);
            return;
        }
        cprule* replaced = mHistory.back();
        mHistory.pop_back();
        mTarget.RemoveChordAt(mTarget.CountChords() - 1);
        mSet.ExcludeRule(replaced);
        current = !mHistory.empty() ? mHistory.back() : mOpening;
        while (GroupHasTickets(replaced->from) && !OutOfAttempts()) {
            cprule* retry = mSet.DrawRule(replaced->from, mConsume);
            if (retry == nullptr)
                break;
            if (Closes(retry)) {
                Accept(retry);
                return;
            }
            mSet.ExcludeRule(retry);
            ++mAttempts;
        }
        // No chord at that place leads to a close either: go back one more step.
        if (!mHistory.empty()) {
            cprule* before = mHistory.back();
            StepBack();
            mSet.ExcludeRule(before);
        }
    }

    ChordProgressionRule& mSet;
    ChordProgression& mTarget;
    bool mConsume;
    const char* mNext;
    cprule* mOpening = nullptr;
    std::vector<cprule*> mHistory;
    std::map<std::string, bool> mLeadsNowhere;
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
    walk.Accept(opening);
    // Every step adds a chord or spends an attempt, and the attempts are bounded; the step bound covers
    // the chords added after the attempts ran out.
    const int64 maxSteps = int64(ProgressionWalk::kMaxAttempts) * 4 + int64(std::max(count, 0)) * 4;
    for (int64 step = 0; target.CountChords() < count && step < maxSteps; ++step) {
        if (walk.OutOfAttempts() && walk.current == nullptr)
            break;
        walk.Step(count, avoidReturn);
    }
    target.SetName(CxString("Generated from '%s'", set->GetName()).Text());
    return status;
}
