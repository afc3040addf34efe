# Tones read back from a raw file of 16-bit little-endian mono samples at
# 48 kHz, as SDL's disk audio driver writes them: one line per stretch of
# sound (samples above 1000 in magnitude, dips shorter than a millisecond
# bridged), giving its length in milliseconds and its frequency in Hz from
# the rising zero crossings between its first and last.
# Sourced by the scripts.

# tone_runs FILE: prints "LENGTH_MS FREQUENCY_HZ" for each stretch of sound.
tone_runs() {
  od -An -v -td2 -w2 "$1" | awk -v rate=48000 -v threshold=1000 -v bridge=48 '
    function finish() {
      if (begin < 0) return
      periods = crossings - 1
      frequency = periods > 0 ? periods / ((last_crossing - first_crossing) / rate) : 0
      printf "%.2f %.2f\n", (end - begin) * 1000 / rate, frequency
      begin = -1
    }
    BEGIN { begin = -1; end = -1; previous = 0; i = 0 }
    {
      sample = $1 + 0
      loud = sample > threshold || sample < -threshold
      if (loud) {
        if (begin >= 0 && i - end >= bridge) finish()
        if (begin < 0) { begin = i; crossings = 0 }
        end = i + 1
      }
      if (begin >= 0 && i < end + bridge && previous < 0 && sample >= 0) {
        at = i - 1 + previous / (previous - sample)
        if (crossings == 0) first_crossing = at
        last_crossing = at
        crossings++
      }
      previous = sample
      i++
    }
    END { finish() }'
}
