/*
 * Turns text into 16-bit samples with espeak-ng and hands them to an SDL audio queue. The
 * library's state is global, so a file-level flag admits one live object at a time, from a
 * successful create until its destructor. Speaking clears the queue, picks the voice, collects the
 * samples through a callback and queues them if a device opened.
 */
#include "engine/audio/EspeakSpeech.h"

#include "engine/core/Log.h"

#include <SDL.h>
#include <espeak-ng/speak_lib.h>

namespace engine {

namespace {

bool g_instance_alive = false;

// espeak-ng hands the samples of a synchronous synthesis to this callback, with the buffer
// passed as user data of the synthesis call.
int collect_samples(short* wav, int count, espeak_EVENT* events)
{
    // espeak-ng marks the end of a synthesis with a null wav; returning 0 lets it carry on, while
    // 1 would abort it.
    if (!wav || count <= 0 || !events)
        return 0;
    auto* out = static_cast<std::vector<std::int16_t>*>(events->user_data);
    if (out)
        out->insert(out->end(), wav, wav + count);
    return 0;
}

}

Result<std::unique_ptr<EspeakSpeech>> EspeakSpeech::create(Output output)
{
    if (g_instance_alive)
        return Error { "espeak-ng is already in use by another speech service" };
    // Synchronous: espeak_Synth returns when every sample has gone through the callback.
    int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0)
        return Error { "espeak-ng could not start (are its voice data installed?)" };
    espeak_SetSynthCallback(collect_samples);

    std::unique_ptr<EspeakSpeech> speech(new EspeakSpeech());
    g_instance_alive = true;
    speech->m_sample_rate = rate;
    if (output == Output::AudioDevice) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            speech->m_audio_started = true;
            SDL_AudioSpec want {};
            want.freq = rate;
            want.format = AUDIO_S16SYS;
            want.channels = 1;
            want.samples = 1024;
            SDL_AudioSpec have {};
            // With no allowed changes, SDL converts to the hardware's format itself, so samples at
            // espeak-ng's rate can be queued unaltered. A failure here leaves m_device at 0 and
            // create still succeeds.
            speech->m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (speech->m_device == 0)
                log::error(std::string("sintesi vocale senza uscita audio: ") + SDL_GetError());
            else
                SDL_PauseAudioDevice(speech->m_device, 0);
        } else {
            log::error(std::string("sintesi vocale senza audio: ") + SDL_GetError());
        }
    }
    return speech;
}

EspeakSpeech::~EspeakSpeech()
{
    // The device must close before its subsystem quits.
    if (m_device)
        SDL_CloseAudioDevice(m_device);
    if (m_audio_started)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    espeak_Terminate();
    g_instance_alive = false;
}

void EspeakSpeech::choose_voice(std::string_view language)
{
    std::string wanted(language.empty() ? "it" : language);
    if (wanted == m_voice)
        return;
    if (espeak_SetVoiceByName(wanted.c_str()) != EE_OK) {
        espeak_VOICE properties {};
        properties.languages = wanted.c_str();
        if (espeak_SetVoiceByProperties(&properties) != EE_OK)
            log::error("sintesi vocale: nessuna voce per la lingua " + wanted);
    }
    // Stored even when no voice was found, so the error is logged once rather than at each
    // utterance, and the earlier voice stays in use.
    m_voice = wanted;
}

std::vector<std::int16_t> EspeakSpeech::synthesise(const std::string& text, std::string_view language)
{
    std::vector<std::int16_t> samples;
    if (text.empty())
        return samples;
    choose_voice(language);
    // The size counts the terminating zero: "ciao" passes 5.
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &samples);
    return samples;
}

void EspeakSpeech::speak(const std::string& text, std::string_view language)
{
    stop();
    auto samples = synthesise(text, language);
    // SDL takes bytes, not samples: 1000 samples are 2000 bytes.
    if (m_device && !samples.empty())
        SDL_QueueAudio(m_device, samples.data(), std::uint32_t(samples.size() * sizeof(std::int16_t)));
}

void EspeakSpeech::stop()
{
    if (m_device)
        SDL_ClearQueuedAudio(m_device);
}

}
