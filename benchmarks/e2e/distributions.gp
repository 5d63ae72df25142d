# Draws the end-to-end benchmark's distributions into bench.png, from the
# latency-*.dat and delay-*.dat the benchmarks leave in the working
# directory (each line: a sample in ms, the fraction of samples at or below).
set terminal pngcairo size 2000,560 font "sans,10"
set output "bench.png"
set multiplot layout 1,3
set grid
set key bottom right
set ylabel "fraction of samples at or below"
set yrange [0:1]

set title "G-key event through the driver -> first key down"
set xlabel "ms (log)"
set logscale x
plot "latency-naive.dat" using 1:2 with steps lw 2 title "naive program", \
     "latency-agent-once.dat" using 1:2 with steps lw 2 title "agent, played once", \
     "latency-agent-worker.dat" using 1:2 with steps lw 2 title "agent, playback worker"

set title "macro delay steps: absolute error of every gap"
set xlabel "ms (log)"
set xrange [0.001:*]
delays = "20 50 100"
plot for [i=1:3] "delay-agent-".word(delays, i).".dat" using ($1 < 0.001 ? 0.001 : $1):2 \
         with steps lw 2 lc i title "agent, ".word(delays, i)." ms", \
     for [i=1:3] "delay-naive-".word(delays, i).".dat" using ($1 < 0.001 ? 0.001 : $1):2 \
         with steps lw 1 dt 2 lc i title "naive, ".word(delays, i)." ms", \
     for [i=1:3] "delay-floor-".word(delays, i).".dat" using ($1 < 0.001 ? 0.001 : $1):2 \
         with steps lw 1 dt 3 lc i title "floor (spinning), ".word(delays, i)." ms"

set title "the same without the high-resolution timer (forced)"
plot for [i=1:3] "delay-fallback-".word(delays, i).".dat" using ($1 < 0.001 ? 0.001 : $1):2 \
         with steps lw 2 lc i title "agent, fallback, ".word(delays, i)." ms", \
     for [i=1:3] "delay-floor-".word(delays, i).".dat" using ($1 < 0.001 ? 0.001 : $1):2 \
         with steps lw 1 dt 3 lc i title "floor (spinning), ".word(delays, i)." ms"
unset multiplot
