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

    namespace
    {
        /** Paints the whole editor at the desktop scale into an image of the window's pixels. */
        void paintWhole (juce::AudioProcessorEditor& editor, float desktopScale)
        {
            juce::Image window (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * desktopScale),
                                juce::roundToInt ((float) editor.getHeight() * desktopScale), true);
            juce::Graphics g (window);
            g.addTransform (juce::AffineTransform::scale (desktopScale));
            editor.paintEntireComponent (g, true);
        }

        double megabytes (long bytes) { return (double) bytes / 1048576.0; }
    }

    int report()
    {
        juce::ScopedJuceInitialiser_GUI juce;
        AfxProcessor processor;
        const auto withoutEditor = ProcessFigures::physicalBytes();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

        // What an open editor holds (its pictures, most of it): painted at 100 %, then at 200 % with
        // every knob turned through its whole travel, which decodes every piece of the large strips.
        editor->setSize (600, 775);
        paintWhole (*editor, 1.0f);
        const auto atStandardScale = ProcessFigures::physicalBytes() - withoutEditor;
        paintWhole (*editor, 2.0f);

        for (auto* child : editor->getChildren())
            if (auto* knob = dynamic_cast<juce::Slider*> (child); knob != nullptr && knob->isRotary())
                for (int step = 0; step <= 100; ++step)
                {
                    knob->setValue (knob->proportionOfLengthToValue (step / 100.0));
                    paintWhole (*editor, 2.0f);
                }

        const auto atDoubleScale = ProcessFigures::physicalBytes() - withoutEditor;
        std::printf ("Memory of an open editor: %.1f MB at 100 %%, %.1f MB at 200 %% after turning every knob "
                     "through its travel (%.2f times)\n",
                     megabytes (atStandardScale), megabytes (atDoubleScale), (double) atDoubleScale / (double) atStandardScale);

        std::printf ("Message thread's CPU time per repaint during a pad drag (the pad area repainted)\n");
        for (const auto width : { 400, 600 })
            for (const auto desktopScale : { 1.0f, 1.5f, 2.0f })
                std::printf ("  %d x %d at scale %.1f: %8.3f ms\n", width, width * 775 / 600,
                             (double) desktopScale, 1000.0 * secondsPerRepaint (*editor, width, desktopScale, 200));

        return 0;
    }
}
