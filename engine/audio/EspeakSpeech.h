// Speech with espeak-ng (Debian's libespeak-ng), played through SDL's audio output. Each
// utterance is synthesised at once into 16-bit mono samples (a label takes milliseconds) and
// queued on the audio device, which plays it while the frame loop goes on; a new utterance
// clears the queue first. Without an audio device the samples are made and dropped, so a
// machine without sound still runs the screen reader.
#pragma once

#include "engine/core/Result.h"
#include "engine/platform/Speech.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class EspeakSpeech final : public Speech {
public:
    enum class Output { AudioDevice, None };
    // Initialises espeak-ng (one instance per process) and, for AudioDevice, SDL's audio
    // subsystem and its default output device.
    static Result<std::unique_ptr<EspeakSpeech>> create(Output output = Output::AudioDevice);
    ~EspeakSpeech() override;
    EspeakSpeech(const EspeakSpeech&) = delete;
    EspeakSpeech& operator=(const EspeakSpeech&) = delete;

    void speak(const std::string& text, std::string_view language) override;
    void stop() override;

    // The samples of one text in one language's voice, without playing them.
    std::vector<std::int16_t> synthesise(const std::string& text, std::string_view language);
    int sample_rate() const { return m_sample_rate; }
    // Whether samples go to a device.
    bool playing_to_device() const { return m_device != 0; }

private:
    EspeakSpeech() = default;
    void choose_voice(std::string_view language);

    int m_sample_rate { 0 };
    std::uint32_t m_device { 0 };
    bool m_audio_started { false };
    std::string m_voice;
};

}
