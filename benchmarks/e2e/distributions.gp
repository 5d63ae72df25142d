# Draws the end-to-end benchmark's distributions into bench.png, from the
# latency-*.dat and delay-*.dat the benchmarks leave in the working
# directory (each line: a sample in ms, the fraction of samples at or below).
set terminal pngcairo size 1400,560 font "sans,10"
set output "bench.png"
set multiplot layout 1,2
set grid
set key bottom right
set ylabel "fraction of samples at or below"
set yrange [0:1]

set title "G-key event through the driver -> first key down"
set xlabel "ms"
set logscale x
plot "latency-naive.dat" using 1:2 with steps lw 2 title "naive program", \
     "latency-agent-once.dat" using 1:2 with steps lw 2 title "agent, played once", \
     "latency-agent-worker.dat" using 1:2 with steps lw 2 title "agent, playback worker"

set title "macro delay steps: |error| of every gap"
set xlabel "ms (log)"
set xrange [0.001:*]
plot for [d in "20 50 100"] "delay-agent-".d.".dat" using ($1 < 0.001 ? 0.001 : $1):2 \
         with steps lw 2 title "agent, ".d." ms", \
     for [d in "20 50 100"] "delay-naive-".d.".dat" using ($1 < 0.001 ? 0.001 : $1):2 \
         with steps lw 1 dt 2 title "naive, ".d." ms"
unset multiplot
