package {{PACKAGE}};

import java.util.Map;
import java.util.UUID;
import java.util.concurrent.ConcurrentHashMap;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.ItemStack;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;
import net.neoforged.neoforge.event.tick.PlayerTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // Game time at which each flying player's flight ends.
    private static final Map<UUID, Long> FLIGHT_ENDS = new ConcurrentHashMap<>();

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
        if (player.getCooldowns().isOnCooldown(@cooldownKey(stack))) {
            return;
        }
        if (player.level() instanceof ServerLevel serverLevel) {
            FLIGHT_ENDS.put(player.getUUID(), serverLevel.getGameTime() + {{DURATION}});
            player.getAbilities().mayfly = true;
            player.onUpdateAbilities();
            int cooldown = {{COOLDOWN}};
            if (cooldown > 0) {
                player.getCooldowns().addCooldown(@cooldownKey(stack), cooldown);
            }
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }

    @SubscribeEvent
    public static void onPlayerTick(PlayerTickEvent.Post event) {
        Player player = event.getEntity();
        if (!(player.level() instanceof ServerLevel serverLevel)) {
            return;
        }
        Long ends = FLIGHT_ENDS.get(player.getUUID());
        if (ends == null || serverLevel.getGameTime() < ends) {
            return;
        }
        FLIGHT_ENDS.remove(player.getUUID());
        if (!player.isCreative() && !player.isSpectator()) {
            player.getAbilities().mayfly = false;
            player.getAbilities().flying = false;
            player.onUpdateAbilities();
        }
    }
}
