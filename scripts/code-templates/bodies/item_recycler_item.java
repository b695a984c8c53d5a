package {{PACKAGE}};

import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.sounds.SoundEvents;
import net.minecraft.sounds.SoundSource;
import net.minecraft.world.InteractionHand;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.item.crafting.CraftingRecipe;
import net.minecraft.world.item.crafting.Ingredient;
import net.minecraft.world.item.crafting.RecipeHolder;
«¦import net.minecraft.world.item.crafting.display.RecipeDisplay;»
«¦import net.minecraft.world.item.crafting.display.SlotDisplayContext;»
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    private static ItemStack resultOf(CraftingRecipe recipe, ServerLevel level) {
        «return recipe.getResultItem(level.registryAccess());¦for (RecipeDisplay display : recipe.display()) {»
        «¦    ItemStack result = display.result().resolveForFirstStack(SlotDisplayContext.fromLevel(level));»
        «¦    if (!result.isEmpty()) {»
        «¦        return result;»
        «¦    }»
        «¦}»
        «¦return ItemStack.EMPTY;»
    }

    private static ItemStack firstOption(Ingredient ingredient) {
        «ItemStack[] options = ingredient.getItems();¦return ingredient.items().findFirst().map(ItemStack::new).orElse(ItemStack.EMPTY);»
        «return options.length == 0 ? ItemStack.EMPTY : options[0].copyWithCount(1);¦»
    }

    @SubscribeEvent
    public static void onRightClickItem(PlayerInteractEvent.RightClickItem event) {
        Player player = event.getEntity();
        ItemStack stack = event.getItemStack();
        if (event.getHand() != InteractionHand.MAIN_HAND || !BuiltInRegistries.ITEM.getKey(stack.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        ItemStack target = player.getOffhandItem();
        if (target.isEmpty()) {
            return;
        }
        if (player.level() instanceof ServerLevel serverLevel) {
            for (RecipeHolder<?> holder : «serverLevel.getRecipeManager()¦serverLevel.recipeAccess()».getRecipes()) {
                if (!(holder.value() instanceof CraftingRecipe recipe)) {
                    continue;
                }
                ItemStack result = resultOf(recipe, serverLevel);
                if (result.isEmpty() || result.getItem() != target.getItem() || target.getCount() < result.getCount()) {
                    continue;
                }
                target.shrink(result.getCount());
                for (Ingredient ingredient : «recipe.getIngredients()¦recipe.placementInfo().ingredients()») {
                    ItemStack part = firstOption(ingredient);
                    if (part.isEmpty() || player.getRandom().nextInt(100) >= {{YIELDPERCENT}}) {
                        continue;
                    }
                    if (!player.getInventory().add(part)) {
                        player.drop(part, false);
                    }
                }
                serverLevel.playSound(null, player.blockPosition(), SoundEvents.GRINDSTONE_USE, SoundSource.PLAYERS, 1.0F, 1.0F);
                break;
            }
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }
}
