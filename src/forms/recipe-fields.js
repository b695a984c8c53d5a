// Placeholder until the recipe conversion lands: fields pass unchanged.
export function expandRecipeFields(fields) {
  return fields;
}
