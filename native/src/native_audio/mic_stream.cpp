/*
 * Opens one microphone and fans its sound out to the owners that listen. The stream thread chooses
 * a device, starts it with two callbacks and answers through open_result, then sleeps until the
 * running flag goes down. Meanwhile the data callback reduces each buffer to its first channel and
 * delivers it to the listeners, and the error callback records the first failure and tells their
 * captures. Both callbacks share one MicListeners, whose mutex guards the list and the failure
 * together.
 */
#include "native_audio/mic_stream.h"

#include <locale.h>
#include <wctype.h>

#include <fmt/format.h>

#include "common/log.h"
#include "common/utf8.h"
#include "native_audio/events.h"

namespace tolvek::native_audio {
namespace {

// Covers the Unicode spaces and line breaks; U+200B, the zero-width space just past the 0x2000
// range, is not one and stays in the name.
bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// Text that is empty or all white space ends with begin equal to end and gives an empty string,
// which choose_device takes as no name asked for.
std::u32string trimmed(std::u32string text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && is_white_space(text[begin])) ++begin;
  while (end > begin && is_white_space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Case mapping of the whole of Unicode, independent of the process locale.
locale_t unicode_ctype() {
  // Created on first use and kept for the life of the process; it is null when the system lacks
  // this locale.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

// Maps one code point to one, so "É" becomes "é". Without the locale only ASCII is lowered, and
// accented letters then compare case-sensitively.
char32_t to_lower(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  const locale_t locale = unicode_ctype();
  if (locale == static_cast<locale_t>(nullptr)) return cp;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), locale));
}

// Brings each sample format to the range -1 to 1. A signed 16384 gives 0.5; unsigned samples are
// centred on 32768, so 32768 gives 0 and 0 gives -1.
template <typename T>
float to_float(T value);
template <>
float to_float(float value) { return value; }
template <>
float to_float(int16_t value) { return static_cast<float>(value) * (1.0f / 32768.0f); }
template <>
float to_float(uint16_t value) { return static_cast<float>(value) * (1.0f / 32768.0f) - 1.0f; }

std::string device_label(const platform::InputDevice& device) {
  auto name = device.name();
  return name ? *name : std::string("micro par défaut");
}

// Opens and plays the chosen microphone; the error is the text the user sees.
Result<std::unique_ptr<platform::InputStream>> open_microphone(MicStreamInputs& inputs, platform::AudioHost& host,
                                                               OpenedMicrophone& opened) {
  auto device = choose_device(host, inputs.device_name);
  if (!device)
    return make_error(
        "Aucun microphone détecté. Branchez un micro ou autorisez Tolvek dans les réglages Confidentialité du "
        "système.");
  const std::string label = device_label(*device);
  auto config = device->default_input_config();
  if (!config) return make_error(fmt::format("Config micro indisponible ({}): {}", label, config.error()));
  const uint16_t channels = config->channels == 0 ? 1 : config->channels;
  const std::string_view format = platform::sample_format_name(config->format);
  LOG_INFO(kLogTarget,
           fmt::format("capture native démarrée sur « {} » rate={} ch={} format={}", label, config->sample_rate,
                       channels, format),
           {"thread", std::string(kStreamThreadName)});
  using platform::SampleFormat;
  // These are the formats to_float has a conversion for; others are refused before a stream is
  // built.
  if (config->format != SampleFormat::F32 && config->format != SampleFormat::I16 && config->format != SampleFormat::U16)
    return make_error(fmt::format("Format micro non supporté ({}). Choisissez un autre périphérique.", format));

  auto stream = device->build_input_stream(*config, MicBlockSink(inputs.listeners, inputs.running, channels),
                                           MicErrorReporter(inputs.listeners));
  if (!stream) return make_error(fmt::format("Ouverture du micro impossible: {}", stream.error()));
  Status played = (*stream)->play();
  if (!played) return make_error(fmt::format("Impossible de démarrer le micro ({}): {}", label, played.error()));
  // Filled in only once the stream plays, so a failed attempt leaves the caller's value as it was.
  opened = {config->sample_rate, label};
  return std::move(*stream);
}

}  // namespace

std::string normalized_device_name(std::string_view name) {
  std::u32string text = trimmed(decode_utf8(name));
  for (char32_t& cp : text) cp = to_lower(cp);
  return encode_utf8(text);
}

std::shared_ptr<platform::InputDevice> choose_device(platform::AudioHost& host,
                                                     const std::optional<std::string>& requested) {
  const std::string wanted = requested ? normalized_device_name(*requested) : std::string();
  // A missing name and a blank one both lead here, without the warning below.
  if (wanted.empty()) return host.default_input_device();
  if (auto devices = host.input_devices()) {
    for (const auto& device : *devices) {
      auto name = device->name();
      if (name && normalized_device_name(*name).find(wanted) != std::string::npos) return device;
    }
  }
  // The log shows the name as asked for, only trimmed.
  LOG_WARN(kLogTarget, fmt::format("périphérique « {} » introuvable — bascule sur le micro par défaut",
                                   encode_utf8(trimmed(decode_utf8(*requested)))));
  return host.default_input_device();
}

// Steps through the interleaved samples one frame at a time: 960 stereo samples give 480. A
// cut-off last frame still counts, which is why the reserve adds one: 5 samples at stride 2 give
// indices 0, 2 and 4.
MicBlock first_channel(const platform::SampleBuffer& buffer, uint16_t channels) {
  const size_t stride = channels == 0 ? 1 : channels;
  return std::visit(
      [stride](auto samples) {
        MicBlock block;
        block.reserve(samples.size() / stride + 1);
        for (size_t i = 0; i < samples.size(); i += stride) block.push_back(to_float(samples[i]));
        return block;
      },
      buffer);
}

std::optional<std::string> MicListeners::add(Listener listener) {
  std::lock_guard lock(mutex_);
  // Checked under the same lock as the insertion, so a new owner is either in the list that fail
  // copies or receives the failure here.
  if (failure_) return failure_;
  listeners_.push_back(std::move(listener));
  return std::nullopt;
}

void MicListeners::remove(std::string_view key) {
  // Declared before the lock guard because locals are destroyed in reverse order: the mutex is
  // released first, then the senders.
  std::vector<Listener> removed;  // released outside the lock
  std::lock_guard lock(mutex_);
  for (auto it = listeners_.begin(); it != listeners_.end();) {
    if (it->key == key) {
      removed.push_back(std::move(*it));
      it = listeners_.erase(it);
    } else {
      ++it;
    }
  }
}

void MicListeners::deliver(MicBlock block) {
  std::lock_guard lock(mutex_);
  for (size_t i = 0; i < listeners_.size(); ++i) {
    const Listener& listener = listeners_[i];
    if (!listener.running->load()) continue;
    // The last listener takes the block itself and the others get copies, so a single owner costs
    // no copy. No later turn reads the moved-from block.
    MicBlock copy = i + 1 == listeners_.size() ? std::move(block) : block;
    // An owner's emitter only goes away once its running flag is down, so a
    // refusal while running means a full channel: a lost block to count.
    if (!listener.blocks.try_send(std::move(copy)) && listener.running->load()) listener.dropped->fetch_add(1);
  }
}

// Returns copies of the events so that the caller can send them after the mutex is released,
// without holding up deliver.
std::vector<CaptureEvents> MicListeners::fail(const std::string& message) {
  std::lock_guard lock(mutex_);
  if (failure_) return {};
  failure_ = message;
  std::vector<CaptureEvents> captures;
  for (const auto& listener : listeners_) captures.push_back(listener.events);
  return captures;
}

void MicBlockSink::operator()(const platform::SampleBuffer& buffer) const {
  if (!running_->load()) return;
  listeners_->deliver(first_channel(buffer, channels_));
}

void MicErrorReporter::operator()(const std::string& error) const {
  LOG_ERROR(kLogTarget, fmt::format("erreur flux micro: {}", error));
  const std::string message = fmt::format(
      "Le microphone s’est interrompu ({}). Vérifiez qu’aucune autre application ne le monopolise, puis réessayez.",
      error);
  for (const auto& events : listeners_->fail(message)) events.message(kErrorEvent, message);
}

void mic_stream_thread(MicStreamInputs inputs) {
  auto running = inputs.running;
  auto host = inputs.backend->open_host([running] { return running->load(); });
  OpenedMicrophone opened;
  auto stream = open_microphone(inputs, *host, opened);
  if (!stream) {
    (void)inputs.open_result.try_send(make_error(stream.error()));
    return;
  }
  (void)inputs.open_result.try_send(Result<OpenedMicrophone>(std::move(opened)));
  // Blocks while the flag is true and returns at once if it is already false, so a stop that came
  // during opening is not missed.
  running->wait(true);
  // Closes the stream on the thread that opened it, while the host is still alive.
  stream->reset();
}

// The store has to come first: a woken waiter reads the flag again and would go back to sleep if
// it were still true.
void stop_running(std::atomic<bool>& running) {
  running.store(false);
  running.notify_all();
}

}  // namespace tolvek::native_audio
