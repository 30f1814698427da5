// Keeps the core alive and shows the device status.
async function poll() {
  try {
    const answer = await fetch('/tuning/device?id=-1&statusdevice');
    document.getElementById('status').textContent = await answer.text();
  } catch (e) {
    document.getElementById('status').textContent = 'Ядро недоступно';
  }
}
poll();
setInterval(poll, 1000);
