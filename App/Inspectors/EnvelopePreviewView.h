#pragma once
// EnvelopePreviewView: a small graph of one parameter envelope of a controller, as the track's controller
// page shows it: the value over the span, as a bar per column from the bottom, with a line at every beat.
// Values outside 0..1 are held to the view's height; a span of no beats shows the background alone.

#include "Duolith/Views/UIView.h"

class GeneratorDescriptor;

class EnvelopePreviewView : public UIView {
public:
    static constexpr uint32 kBackground = 0xFFDDDDDD;
    static constexpr uint32 kBar = 0xFF6688AA;
    static constexpr uint32 kBeatLine = 0xFF888888;
    static constexpr uint32 kBeatTop = 0xFF88AACC;

    // The descriptor is not owned; spanBeats is how many beats the view's width shows.
    EnvelopePreviewView(const char* name, const GeneratorDescriptor* descriptor, int32 parameter,
                        float spanBeats);

    void SetEnvelope(const GeneratorDescriptor* descriptor, int32 parameter, float spanBeats);
    void Draw(CxBufferWindow& target, CxRect area) override;
    // Always its least size: the graph's width and height come from its limits, never from its frame,
    // a flag asking for the maxima or size rules, so a list never stretches it over the page.
    void UpdatePreferredSize() override;

private:
    const GeneratorDescriptor* mDescriptor;
    int32 mParameter;
    float mSpan;
};
