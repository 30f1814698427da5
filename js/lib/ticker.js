// A worker that ticks once a second. Browsers slow the timers of a page left
// in the background down to one a minute, and the core ends after 15 s
// without a request; a worker's timer keeps its pace.
setInterval(() => postMessage(0), 1000);
