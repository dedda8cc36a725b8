// Audio worklet of the browser capture, loaded as a file of the application
// (the content security policy admits no blob: scripts). It runs on the audio
// rendering thread and only batches the first channel into 4,096-sample
// blocks, so the main thread gets one message per block, not per quantum.
// Asked "flush" at the stop, it posts the part of a block it holds, then
// "flushed": the last words are not left behind in a block never filled.
const BLOCK_SAMPLES = 4096;

class PcmRecorderProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.buffer = new Float32Array(BLOCK_SAMPLES);
    this.offset = 0;
    this.port.onmessage = (event) => {
      if (event.data !== "flush") return;
      if (this.offset > 0) this.port.postMessage(this.buffer.slice(0, this.offset));
      this.offset = 0;
      this.port.postMessage("flushed");
    };
  }

  process(inputs) {
    const channel = inputs[0] && inputs[0][0];
    if (!channel) return true;
    let read = 0;
    while (read < channel.length) {
      const count = Math.min(channel.length - read, BLOCK_SAMPLES - this.offset);
      this.buffer.set(channel.subarray(read, read + count), this.offset);
      this.offset += count;
      read += count;
      if (this.offset === BLOCK_SAMPLES) {
        this.port.postMessage(this.buffer.slice());
        this.offset = 0;
      }
    }
    return true;
  }
}

registerProcessor("pcm-recorder", PcmRecorderProcessor);
