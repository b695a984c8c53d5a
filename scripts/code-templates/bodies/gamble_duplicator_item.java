package {{PACKAGE}};

import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.sounds.SoundEvents;
import net.minecraft.sounds.SoundSource;
import net.minecraft.world.InteractionHand;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.level.Level;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onRightClickItem(PlayerInteractEvent.RightClickItem event) {
        Player player = event.getEntity();
        ItemStack stack = event.getItemStack();
        if (event.getHand() != InteractionHand.MAIN_HAND || !BuiltInRegistries.ITEM.getKey(stack.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        ItemStack wager = player.getOffhandItem();
        if (wager.isEmpty()) {
            return;
        }
        if (player.level() instanceof ServerLevel serverLevel) {
            if (player.getRandom().nextInt(100) < {{SUCCESSRATE}}) {
                ItemStack copy = wager.copyWithCount(1);
                if (!player.getInventory().add(copy)) {
                    player.drop(copy, false);
                }
                serverLevel.playSound(null, player.blockPosition(), SoundEvents.PLAYER_LEVELUP, SoundSource.PLAYERS, 0.8F, 1.2F);
            } else {
                wager.shrink(1);
                if ({{EXPLODEONFAILURE}}) {
                    // A small blast that leaves the terrain alone.
                    serverLevel.explode(null, player.getX(), player.getY(), player.getZ(), 1.0F, Level.ExplosionInteraction.NONE);
                } else {
                    serverLevel.playSound(null, player.blockPosition(), SoundEvents.ITEM_BREAK, SoundSource.PLAYERS, 0.8F, 1.0F);
                }
            }
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }
}
