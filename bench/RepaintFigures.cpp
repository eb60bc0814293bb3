#include "RepaintFigures.h"

#include "ProcessFigures.h"
#include "processor/AfxProcessor.h"

#include <cstdio>
#include <memory>

namespace RepaintFigures
{
    namespace
    {
        /** CPU seconds per step of a pad drag at this size and scale, from `steps` steps. */
        double secondsPerRepaint (juce::AudioProcessorEditor& editor, int width, float desktopScale, int steps)
        {
            editor.setSize (width, width * 775 / 600);
            const auto scale = (float) width / 600.0f;
            const juce::Rectangle<int> padArea ((int) (108.0f * scale), (int) (233.0f * scale),
                                                (int) (383.0f * scale), (int) (383.0f * scale));

            // The window's backing image at the desktop's scale, as the peer paints it.
            juce::Image window (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * desktopScale),
                                juce::roundToInt ((float) editor.getHeight() * desktopScale), true);

            const auto step = [&] (int i)
            {
                const auto t = (float) (i % 100) / 99.0f;
                const juce::Point<float> position (padArea.getX() + 64.0f * scale + t * 255.0f * scale,
                                                   padArea.getBottom() - 64.0f * scale - t * 255.0f * scale);
                const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position,
                                              juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                              &editor, &editor, juce::Time::getCurrentTime(), position,
                                              juce::Time::getCurrentTime(), 1, true);
                editor.mouseDrag (event);

                juce::Graphics g (window);
                g.addTransform (juce::AffineTransform::scale (desktopScale));
                g.reduceClipRegion (padArea);
                editor.paintEntireComponent (g, true);
            };

            for (int i = 0; i < 5; ++i) // the first paint at a new size does what later ones need not
                step (i);

            const auto start = ProcessFigures::measuringClockSeconds();
            for (int i = 0; i < steps; ++i)
                step (i);

            return (ProcessFigures::measuringClockSeconds() - start) / steps;
        }
    }

    int report()
    {
        juce::ScopedJuceInitialiser_GUI juce;
        AfxProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

        std::printf ("Message thread's CPU time per repaint during a pad drag (the pad area repainted)\n");
        for (const auto width : { 400, 600 })
            for (const auto desktopScale : { 1.0f, 1.5f, 2.0f })
                std::printf ("  %d x %d at scale %.1f: %8.3f ms\n", width, width * 775 / 600,
                             (double) desktopScale, 1000.0 * secondsPerRepaint (*editor, width, desktopScale, 200));

        return 0;
    }
}
