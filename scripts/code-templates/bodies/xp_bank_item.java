package {{PACKAGE}};

import net.minecraft.core.component.DataComponents;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.sounds.SoundEvent;
import net.minecraft.sounds.SoundSource;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.item.component.CustomData;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // The levels live on the item stack itself, so a bank can be handed to another player.
    private static final String STORE = "{{NAME}}_xp";

    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onRightClickItem(PlayerInteractEvent.RightClickItem event) {
        Player player = event.getEntity();
        ItemStack stack = event.getItemStack();
        if (!BuiltInRegistries.ITEM.getKey(stack.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        if (player.level() instanceof ServerLevel serverLevel) {
            int stored = @getInt(stack.getOrDefault(DataComponents.CUSTOM_DATA, CustomData.EMPTY).copyTag(), STORE);
            int step = {{LEVELSPERUSE}};
            int moved;
            if (player.isShiftKeyDown()) {
                moved = Math.min(step, stored);
                player.giveExperienceLevels(moved);
            } else {
                moved = Math.min(step, Math.min(player.experienceLevel, {{MAXCAPACITY}} - stored));
                player.giveExperienceLevels(-moved);
                moved = -moved;
            }
            if (moved != 0) {
                int remaining = stored - moved;
                CustomData.update(DataComponents.CUSTOM_DATA, stack, tag -> tag.putInt(STORE, remaining));
                SoundEvent sound = @regGet(BuiltInRegistries.SOUND_EVENT, ResourceLocation.parse({{SOUND}}));
                if (sound != null) {
                    serverLevel.playSound(null, player.blockPosition(), sound, SoundSource.PLAYERS, 0.8F, 1.0F);
                }
            }
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }
}
