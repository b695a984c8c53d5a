package {{PACKAGE}};

import java.util.ArrayDeque;
import java.util.Deque;
import java.util.Map;
import java.util.UUID;
import java.util.concurrent.ConcurrentHashMap;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceKey;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.sounds.SoundEvents;
import net.minecraft.sounds.SoundSource;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.level.Level;
import net.minecraft.world.phys.Vec3;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;
import net.neoforged.neoforge.event.tick.PlayerTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    private record Moment(ResourceKey<Level> dimension, Vec3 position, float health) {
    }

    // Where each player was over the last few seconds, oldest first.
    private static final Map<UUID, Deque<Moment>> HISTORY = new ConcurrentHashMap<>();

    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onPlayerTick(PlayerTickEvent.Post event) {
        Player player = event.getEntity();
        if (!(player.level() instanceof ServerLevel serverLevel)) {
            return;
        }
        Deque<Moment> history = HISTORY.computeIfAbsent(player.getUUID(), id -> new ArrayDeque<>());
        history.addLast(new Moment(serverLevel.dimension(), player.position(), player.getHealth()));
        int keep = {{REWINDSECONDS}} * 20;
        while (history.size() > keep) {
            history.removeFirst();
        }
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
            Deque<Moment> history = HISTORY.get(player.getUUID());
            Moment then = history == null ? null : history.peekFirst();
            if (then == null || then.dimension() != serverLevel.dimension()) {
                return;
            }
            player.teleportTo(then.position().x, then.position().y, then.position().z);
            player.fallDistance = 0.0F;
            if ({{RESTOREHEALTH}} && then.health() > 0.0F) {
                player.setHealth(then.health());
            }
            history.clear();
            serverLevel.playSound(null, player.blockPosition(), SoundEvents.ENDERMAN_TELEPORT, SoundSource.PLAYERS, 1.0F, 0.6F);
            int cooldown = {{COOLDOWN}};
            if (cooldown > 0) {
                player.getCooldowns().addCooldown(@cooldownKey(stack), cooldown);
            }
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }
}
