// Whether a dictation made in assistant mode outside the application asks to
// change the text already written there, rather than being text to insert.
// The words are compared without accents or case.

import { foldAccents } from "@/features/dictation";

const FILLER =
  /^(euh|heu|hum|hm|bah|ben|bon|ok|okay|alors|donc|voila|enfin|attends?|merci|stp|svp|s'il te plait|s'il vous plait)[,.\s!:;…-]+/;

const VERB =
  /\b(modifie|modifier|corrige|corriger|remplace|remplacer|supprime|supprimer|enleve|enlever|retire|retirer|efface|effacer|reformule|reformuler|reecris|reecrire|actualise|actualiser|mets?\s+a\s+jour|mettre\s+a\s+jour)\b/;
const CHANGE = /\b(change|changer)\b/;
const LEADING_VERB =
  /^(modifie|modifier|corrige|corriger|remplace|remplacer|supprime|supprimer|enleve|enlever|retire|retirer|efface|effacer|reformule|reformuler|reecris|reecrire|actualise|actualiser)\b/;
const TARGET =
  /\b(la phrase|cette phrase|le paragraphe|ce paragraphe|le texte|ce texte|le passage|ce passage|l'examen|cet examen|le motif|la conclusion|le compte[- ]rendu|le cr|la ligne|cette ligne|la partie|cette partie|la section|cette section|la rubrique|cette rubrique|le bloc|ce bloc|le champ|ce champ|la zone|cette zone|les? allergies?|l'allergie|les? atcd|les? antecedents?|le traitement|la therapeutique|l'histoire|l'anamnese|le resume|le bilan)\b/;
const REPLACE_BY = /\b(remplace|remplacer|change|changer|mets?|mettre)\b.{0,80}\b(par|en|avec|au lieu)\b/;
const INSTEAD_OF = /\bau lieu de\b|\bplutot que\b/;
const ADD_INTO =
  /\b(ajoute|ajouter)\b.{0,60}\b(dans|a la fin|au debut|apres|avant|au paragraphe|a la phrase|a la conclusion|au motif|a la partie|a la section|a la rubrique)\b/;
const INSIDE_PART =
  /\b(dans|pour|sur)\b.{0,40}\b(la partie|cette partie|la section|la rubrique|le paragraphe|la phrase|le motif|la conclusion|les? allergies?|l'allergie|les? atcd|les? antecedents?|le traitement)\b.{0,60}\b(mets?|mettre|indique|indiquer|dis|dire|ecris|ecrire|note|noter|precise|preciser|remplace|remplacer)\b/;
const TO_SAY = /\bpour\s+(dire|mettre|indiquer|ecrire|noter|preciser)\b/;

// "change" alone is no instruction: it needs what to change (the change
// pattern below), so it is not among the leading verbs.
// A dictated sentence can start with one of the edit verbs in the
// infinitive, the form a care plan is written in ("Retirer la sonde
// demain."), and "on met en place…" sets up a treatment: neither names the
// text to change. An instruction in the infinitive names a part of the text
// ("Supprimer la dernière phrase"), quotes it, or says what replaces what.
const CARE_PLAN_INFINITIVE = /^(retirer|enlever|supprimer|effacer|modifier|remplacer|changer|corriger|actualiser|mettre a jour)\b/;
const TEXT_PART =
  /\b(mot|mots|phrase|phrases|paragraphe|ligne|lignes|passage|texte|virgule|point|dernier|derniere|premier|premiere|tout)\b|[«"]/;
const SETTING_UP = /\b(mets?|mettre|mettons)\s+en\s+(place|route|evidence|oeuvre|jeu|cause|charge|observation|attente|culture|suspens)\b/g;

function normalise(text: string): string {
  let folded = foldAccents(text.trim().replace(/[\u200b-\u200d\ufeff]/g, "")).replace(/\s+/g, " ");
  for (let round = 0; round < 3; round += 1) {
    const next = folded.replace(FILLER, "");
    if (next === folded) break;
    folded = next;
  }
  return folded.replace(SETTING_UP, "mise en place").trim();
}

export function isEditInstruction(text: string): boolean {
  const folded = normalise(text);
  if (folded === "") return false;
  if (
    CARE_PLAN_INFINITIVE.test(folded) &&
    !TARGET.test(folded) &&
    !TEXT_PART.test(folded) &&
    !REPLACE_BY.test(folded) &&
    !INSTEAD_OF.test(folded)
  ) {
    return false;
  }
  if ([VERB, LEADING_VERB, REPLACE_BY, INSTEAD_OF, ADD_INTO, INSIDE_PART].some((pattern) => pattern.test(folded))) return true;
  if (CHANGE.test(folded) && (TARGET.test(folded) || REPLACE_BY.test(folded))) return true;
  return TO_SAY.test(folded) && TARGET.test(folded);
}
