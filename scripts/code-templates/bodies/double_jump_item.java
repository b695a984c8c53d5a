package {{PACKAGE}};

import java.util.Map;
import java.util.Set;
import java.util.UUID;
import java.util.concurrent.ConcurrentHashMap;
import net.minecraft.core.particles.ParticleType;
import net.minecraft.core.particles.SimpleParticleType;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.entity.EquipmentSlot;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.phys.Vec3;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.tick.PlayerTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // The jump key lives on the client: the client gives the second jump, and the server
    // recognises it from the player's height rising again in mid air.
    // One JVM runs both sides in single player, so each side keeps its own sets.
    private static final Set<UUID> JUMP_HELD = ConcurrentHashMap.newKeySet();
    private static final Set<UUID> CLIENT_USED = ConcurrentHashMap.newKeySet();
    private static final Set<UUID> SERVER_USED = ConcurrentHashMap.newKeySet();
    private static final Map<UUID, Double> LAST_Y = new ConcurrentHashMap<>();
    private static final Map<UUID, Boolean> FALLING = new ConcurrentHashMap<>();

    // required entry point, code_procedure calls it
    public static void execute() {
    }

    private static boolean wearing(Player player) {
        return BuiltInRegistries.ITEM.getKey(player.getItemBySlot(EquipmentSlot.FEET).getItem()).toString().equals({{ITEM}});
    }

    @SubscribeEvent
    public static void onPlayerTick(PlayerTickEvent.Post event) {
        Player player = event.getEntity();
        UUID id = player.getUUID();
        boolean client = player.level().isClientSide();
        if (client && !Client.isLocalPlayer(player)) {
            return;
        }
        if (player.onGround() || player.getAbilities().flying || !wearing(player)) {
            if (client) {
                CLIENT_USED.remove(id);
                // The first jump leaves the ground with the key still held.
                if (Client.jumpDown()) {
                    JUMP_HELD.add(id);
                } else {
                    JUMP_HELD.remove(id);
                }
            } else {
                SERVER_USED.remove(id);
                LAST_Y.put(id, player.getY());
                FALLING.put(id, false);
            }
            return;
        }
        if (!client && player.level() instanceof ServerLevel serverLevel) {
            double lastY = LAST_Y.getOrDefault(id, player.getY());
            boolean wasFalling = FALLING.getOrDefault(id, false);
            LAST_Y.put(id, player.getY());
            FALLING.put(id, player.getY() < lastY);
            if (wasFalling && player.getY() > lastY + 0.1 && SERVER_USED.add(id)) {
                int hunger = {{HUNGERCOST}};
                if (hunger > 0 && !player.isCreative()) {
                    player.getFoodData().setFoodLevel(Math.max(0, player.getFoodData().getFoodLevel() - hunger));
                }
                ResourceLocation particleKey = ResourceLocation.tryParse({{PARTICLE}});
                ParticleType<?> particle = particleKey == null ? null : @regGet(BuiltInRegistries.PARTICLE_TYPE, particleKey);
                if (particle instanceof SimpleParticleType simple) {
                    serverLevel.sendParticles(simple, player.getX(), player.getY(), player.getZ(), 12, 0.3, 0.05, 0.3, 0.02);
                }
            }
            return;
        }
        boolean pressed = Client.jumpDown();
        if (pressed && !JUMP_HELD.contains(id) && CLIENT_USED.add(id)) {
            Vec3 motion = player.getDeltaMovement();
            player.setDeltaMovement(motion.x, {{JUMPFORCE}}, motion.z);
            player.fallDistance = 0.0F;
        }
        if (pressed) {
            JUMP_HELD.add(id);
        } else {
            JUMP_HELD.remove(id);
        }
    }

    // Loaded only on the client: a dedicated server has no key bindings.
    private static final class Client {
        static boolean isLocalPlayer(Player player) {
            return player == net.minecraft.client.Minecraft.getInstance().player;
        }

        static boolean jumpDown() {
            return net.minecraft.client.Minecraft.getInstance().options.keyJump.isDown();
        }
    }
}
