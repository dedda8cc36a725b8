console.log("démarrage");
export const ready = true;
